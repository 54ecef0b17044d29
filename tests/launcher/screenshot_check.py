# SPDX-License-Identifier: Apache-2.0
"""Whether a screenshot can show a message box: the checks of the launcher's tests on the images
they save, apart so that they can be tested without wine (test_screenshot_check.py)."""

import collections
import re


def parse_ppm(data):
    """(width, height, [(r, g, b), ...]) of a binary PPM image with 8-bit samples, as xwdtopnm
    writes it (no comments in the header)."""
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not header:
        raise ValueError(f"not an 8-bit binary PPM image: {data[:20]!r}")
    width, height = int(header[1]), int(header[2])
    pixels = data[header.end():header.end() + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError("the image is cut short")
    return width, height, [tuple(pixels[i:i + 3]) for i in range(0, len(pixels), 3)]


def screenshot_problem(width, height, pixels):
    """Why an image cannot be a message box with a line of text and a button, or None."""
    if width < 100 or height < 50:
        return f"{width}x{height} is too small for a message box"
    colours = collections.Counter(pixels)
    if len(colours) < 2:
        return "the image is of one colour"
    background = colours.most_common(1)[0][0]
    dark = sum(1 for pixel in pixels if sum(pixel) < sum(background) // 2)
    if dark < width * height // 200:
        return f"only {dark} dark pixels: no text on it"
    return None
