# SPDX-License-Identifier: Apache-2.0
"""The checks on the launcher tests' screenshots, on small images made here."""

import unittest

from screenshot_check import parse_ppm, screenshot_problem

GREY = (212, 208, 200)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)


def ppm(width, height, pixel_at):
    body = bytes(channel for y in range(height) for x in range(width) for channel in pixel_at(x, y))
    return b"P6\n%d %d\n255\n" % (width, height) + body


def text_line(x, y):
    """A grey box with a dark line of "text" across its middle."""
    return BLACK if 20 <= y < 26 and x % 3 else GREY


class ScreenshotCheck(unittest.TestCase):
    def test_a_box_with_text_passes_and_others_are_refused(self):
        cases = {
            "a box with text": (151, 63, text_line, None),
            "tiny": (40, 20, text_line, "too small"),
            "blank": (151, 63, lambda x, y: GREY, "one colour"),
            "two light colours, no text": (151, 63, lambda x, y: WHITE if y < 10 else GREY, "no text"),
        }
        for name, (width, height, pixel_at, problem) in cases.items():
            with self.subTest(name):
                found = screenshot_problem(*parse_ppm(ppm(width, height, pixel_at)))
                if problem is None:
                    self.assertIsNone(found)
                else:
                    self.assertIn(problem, found or "")

    def test_what_is_no_whole_ppm_image_is_refused(self):
        whole = ppm(4, 2, lambda x, y: GREY)
        for data in (b"", b"P3\n4 2\n255\n", whole[:-1], whole.replace(b"255", b"65535")):
            with self.subTest(data[:12]):
                with self.assertRaises(ValueError):
                    parse_ppm(data)


if __name__ == "__main__":
    unittest.main()
