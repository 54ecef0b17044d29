// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/CStorvanectl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Closes the input that the command opened itself (not standard input) when it ends.
class CInputFile {
public:
    explicit CInputFile(FILE* file) : m_pFile(file) {}
    ~CInputFile() {
        if (m_pFile != nullptr && m_pFile != stdin) {
            std::fclose(m_pFile);
        }
    }
    CInputFile(const CInputFile&) = delete;
    CInputFile& operator=(const CInputFile&) = delete;
    FILE* get() const { return m_pFile; }

private:
    FILE* m_pFile;
};

} // namespace

int writeCommand(CStorvanectl& ctl, const std::vector<std::string>& args) {
    // write PATH, or write --from FILE PATH.
    const bool named = args.size() == 3 && args[0] == "--from";
    if ((args.size() != 1 && !named) || args.back().empty() || (named && args[1].empty())) {
        return usageError("write takes one path, after --from FILE if given");
    }
    const std::string from = named ? args[1] : "";
    const std::string& path = args.back();
    if (from.empty() && ctl.bInputIsCommands) {
        return usageError("write needs --from FILE here: standard input carries the watch's commands");
    }
    const std::string inputName = from.empty() ? "standard input" : from;
    // The input is opened first, so that an input that cannot be read leaves the file as it was.
    const CInputFile input(from.empty() ? stdin : std::fopen(from.c_str(), "rb"));
    if (input.get() == nullptr) {
        return failure("cannot open " + from + ": " + std::strerror(errno));
    }
    FILE* file = (ctl.object.*ctl.api.pfnOpenFile)(path.c_str(), "w");
    if (file == nullptr) {
        return failure("cannot open " + path + ": " + std::strerror(errno));
    }
    char buffer[65536];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, input.get())) > 0) {
        if ((ctl.object.*ctl.api.pfnWriteFile)(buffer, 1, static_cast<int>(count), file) !=
            static_cast<int>(count)) {
            const int error = errno;
            (ctl.object.*ctl.api.pfnCloseFile)(file);
            return failure("cannot write " + path + ": " + std::strerror(error));
        }
    }
    if (std::ferror(input.get()) != 0) {
        const int error = errno;
        (ctl.object.*ctl.api.pfnCloseFile)(file);
        return failure("cannot read " + inputName + ": " + std::strerror(error));
    }
    // What the stream still holds reaches the file system only now, and may fail there.
    if ((ctl.object.*ctl.api.pfnCloseFile)(file) != 0) {
        return failure("cannot write " + path + ": " + std::strerror(errno));
    }
    return EXIT_OK;
}
