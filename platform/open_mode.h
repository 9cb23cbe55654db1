// How a file is opened.
#pragma once

namespace platform {

enum class OpenMode {
    ReadOnly,        // an existing file, read only
    ReadWrite,       // an existing file, read and write; never created
    CreateOrEmpty,   // created, or emptied if it exists; written
    // An existing file read from its start in blocks, as a paragraph's text:
    // its kind is not asked at the open but by the first read, and only
    // when that read comes back empty, full or failing, so a small paragraph
    // costs its open, one read and the close.
    ReadText,
};

}  // namespace platform
