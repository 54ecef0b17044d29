// SPDX-License-Identifier: Apache-2.0
#include "refhost/components/CHostDocumentItem.h"
#include "storvane/host/CDocumentItemFactory.h"
#include "storvane/host/CFileFilter.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the host's file filter and document item factory through their public calls. The filter
// turns a path into a type by its extension and, when told to respect the chosen types, answers
// UNKNOWN for the others. The factory turns such a type into an item that keeps its arguments, and
// makes none for UNKNOWN, which is how a hidden file drops out.
TEST(ReferenceFileFilterTest, TypesFilesByExtensionAndShowsOnlyTheChosenTypes) {
    CFileFilter filter;
    const bool respect = true;
    const bool ignore = false;
    struct SCase {
        const char* path;
        E_DOCUMENT_ITEM_TYPE type;
    };
    // No types have been chosen yet, so respecting the choice hides nothing. Case is ignored, and
    // only a dot in the last path component counts: dir.mp3/README is OTHER, while a file named
    // just .mp3 is AUDIO. The extension must match whole, so mpeg4 is OTHER.
    const SCase cases[] = {
        {"/mnt/hda1/Music/a.MP3", E_DOCUMENT_ITEM_TYPE_AUDIO},
        {"/mnt/hda1/Film/b.mkv", E_DOCUMENT_ITEM_TYPE_VIDEO},
        {"/mnt/hda1/Pictures/c.jpeg", E_DOCUMENT_ITEM_TYPE_PICTURE},
        {"/mnt/hda1/list.m3u", E_DOCUMENT_ITEM_TYPE_PLAYLIST},
        {"/mnt/hda1/notes.txt", E_DOCUMENT_ITEM_TYPE_OTHER},
        {"/mnt/hda1/dir.mp3/README", E_DOCUMENT_ITEM_TYPE_OTHER},
        {"/mnt/hda1/.mp3", E_DOCUMENT_ITEM_TYPE_AUDIO},
        {"/mnt/hda1/clip.mpeg4", E_DOCUMENT_ITEM_TYPE_OTHER},
        {"/mnt/hda1/README", E_DOCUMENT_ITEM_TYPE_OTHER},
        {"/mnt/hda1/a.", E_DOCUMENT_ITEM_TYPE_OTHER},
        {"song.Flac", E_DOCUMENT_ITEM_TYPE_AUDIO},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(c.type, filter.getFileType(c.path, respect)) << c.path;
    }

    EXPECT_EQ(0, filter.clearFileExtensionList());
    EXPECT_EQ(0, filter.setFileExtensionList({E_DOCUMENT_ITEM_TYPE_AUDIO}));
    EXPECT_EQ(E_DOCUMENT_ITEM_TYPE_AUDIO, filter.getFileType("/x/a.mp3", respect));
    EXPECT_EQ(E_DOCUMENT_ITEM_TYPE_UNKNOWN, filter.getFileType("/x/b.avi", respect));
    // The same path was UNKNOWN one line up; with the flag false the chosen list is not consulted
    // and the real type comes back.
    EXPECT_EQ(E_DOCUMENT_ITEM_TYPE_VIDEO, filter.getFileType("/x/b.avi", ignore));

    EXPECT_EQ(0, filter.clearFileExtensionList());
    // An empty list shows every type rather than none, so the video is visible again.
    EXPECT_EQ(E_DOCUMENT_ITEM_TYPE_VIDEO, filter.getFileType("/x/b.avi", respect));
}

TEST(ReferenceItemFactoryTest, ItemsKeepEveryArgument) {
    // The caller owns what the factory returns. The three times differ (11, 22, 33), so that a
    // swapped pair would show.
    std::unique_ptr<CDocumentItem> entry(
        CDocumentItemFactory::documentItemFactory(E_DOCUMENT_ITEM_TYPE_AUDIO, "a.mp3", "/mnt/hda1/Music",
                                                  4096, 11, 22, 33, E_DOCUMENT_ITEM_MODE_STORAGE));
    const auto* e = dynamic_cast<const CHostDocumentItem*>(entry.get());
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(CHostDocumentItem::KIND_ENTRY, e->m_eKind);
    EXPECT_EQ(E_DOCUMENT_ITEM_TYPE_AUDIO, e->m_eType);
    EXPECT_EQ("a.mp3", e->m_sName);
    EXPECT_EQ("/mnt/hda1/Music", e->m_sDirectory);
    EXPECT_EQ(4096u, e->m_nSize);
    EXPECT_EQ(11u, e->m_nMtime);
    EXPECT_EQ(22u, e->m_nAtime);
    EXPECT_EQ(33u, e->m_nCtime);
    EXPECT_EQ(E_DOCUMENT_ITEM_MODE_STORAGE, e->m_eMode);

    std::unique_ptr<CDocumentItem> track(
        CDocumentItemFactory::documentItemFactory(E_DOCUMENT_ITEM_TYPE_AUDIO_TRACK, 2, 187));
    // The cast gives null if the factory made another class, and the assertion then ends the test
    // before the fields are read.
    const auto* t = dynamic_cast<const CHostDocumentItem*>(track.get());
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(CHostDocumentItem::KIND_TRACK, t->m_eKind);
    EXPECT_EQ(2u, t->m_nIndex);
    EXPECT_EQ(187u, t->m_nSeconds);

    // A file whose type the filter hides gets no item.
    EXPECT_EQ(nullptr, CDocumentItemFactory::documentItemFactory(E_DOCUMENT_ITEM_TYPE_UNKNOWN, "x", "/", 0, 0,
                                                                 0, 0, E_DOCUMENT_ITEM_MODE_STORAGE));
}

} // namespace
