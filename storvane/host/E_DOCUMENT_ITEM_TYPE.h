// SPDX-License-Identifier: Apache-2.0
#pragma once

// Item types of the host's document items. The library chooses only two of them itself
// (an audio track of a disc and a folder); a plain file gets whatever the host's file
// filter answers, which the library passes on unchanged.
enum E_DOCUMENT_ITEM_TYPE {
    E_DOCUMENT_ITEM_TYPE_UNKNOWN = 0,
    E_DOCUMENT_ITEM_TYPE_AUDIO_TRACK = 1,
    E_DOCUMENT_ITEM_TYPE_FOLDER = 2,
    E_DOCUMENT_ITEM_TYPE_AUDIO = 3,
    E_DOCUMENT_ITEM_TYPE_VIDEO = 4,
    E_DOCUMENT_ITEM_TYPE_PICTURE = 5,
    E_DOCUMENT_ITEM_TYPE_PLAYLIST = 6,
    E_DOCUMENT_ITEM_TYPE_OTHER = 7
};
