// SPDX-License-Identifier: Apache-2.0
#include "storvane/host/CVIRTUALFOLDER_XML_ADAPTOR.h"

#include "refhost/components/E_VIRTUAL_FOLDER_XML_RESULT.h"

#include <pugixml.hpp>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

// The reference host's virtual folder file (docs/VIRTUAL_FOLDERS.md):
//
//   <virtualFolders>
//     <folderSet name="..." rootPath="..." mode="4">
//       <folder name="..." location="..." realName="..." realLocation="..."/>
//     </folderSet>
//   </virtualFolders>
//
// The reader keeps only the file's path; each getFolderInfo reads the file anew. The first
// folderSet of the requested name is the one read; sets of other names are not looked into.
struct CVIRTUALFOLDER_XML_ADAPTOR::SState {
    std::string sXmlPath;
};

namespace {

using ItemList = std::vector<std::unique_ptr<SVIRTUAL_FOLDER_ITEM>>;

// Decimal digits with an optional sign and nothing else, within a signed 32-bit integer.
bool parseMode(const char* text, int& mode) {
    const char* digits = (*text == '+' || *text == '-') ? text + 1 : text;
    if (*digits == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits)) {
        return false;
    }
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    mode = static_cast<int>(value);
    return true;
}

// The attribute `name` of `node` into `value`; false, with the problem, when it is missing.
bool readAttribute(const pugi::xml_node& node, const char* name, std::string& value, std::string& problem) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) {
        problem = std::string("<") + node.name() + "> lacks the attribute " + name;
        return false;
    }
    value = attribute.value();
    return true;
}

bool readFolder(const pugi::xml_node& node, SVIRTUAL_FOLDER_ITEM& item, std::string& problem) {
    return readAttribute(node, "name", item.sName, problem) &&
           readAttribute(node, "location", item.sLocation, problem) &&
           readAttribute(node, "realName", item.sRealName, problem) &&
           readAttribute(node, "realLocation", item.sRealLocation, problem);
}

// Reads the whole set before `info` is touched, so that a bad set leaves it as it was.
bool readFolderSet(const pugi::xml_node& set, SVIRTUAL_FOLDER_INFO& info, std::string& problem) {
    std::string rootPath;
    std::string modeText;
    int mode = 0;
    if (!readAttribute(set, "rootPath", rootPath, problem) ||
        !readAttribute(set, "mode", modeText, problem)) {
        return false;
    }
    if (!parseMode(modeText.c_str(), mode)) {
        problem = "the mode \"" + modeText + "\" is not a 32-bit decimal integer";
        return false;
    }
    ItemList items;
    for (const pugi::xml_node& child : set.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        if (std::strcmp(child.name(), "folder") != 0) {
            problem = std::string("unexpected element <") + child.name() + "> in the folder set";
            return false;
        }
        std::unique_ptr<SVIRTUAL_FOLDER_ITEM> pItem(new SVIRTUAL_FOLDER_ITEM);
        if (!readFolder(child, *pItem, problem)) {
            return false;
        }
        items.push_back(std::move(pItem));
    }

    for (SVIRTUAL_FOLDER_ITEM*& pOld : info.vItems) {
        delete pOld;
        pOld = nullptr;
    }
    info.vItems.clear();
    info.vItems.reserve(items.size());
    for (std::unique_ptr<SVIRTUAL_FOLDER_ITEM>& pItem : items) {
        info.vItems.push_back(pItem.release());
    }
    info.sName = set.attribute("name").value();
    info.sRootPath.swap(rootPath);
    info.nMode = mode;
    return true;
}

pugi::xml_node findFolderSet(const pugi::xml_node& root, const std::string& name) {
    for (const pugi::xml_node& set : root.children("folderSet")) {
        const pugi::xml_attribute setName = set.attribute("name");
        if (setName && name == setName.value()) {
            return set;
        }
    }
    return pugi::xml_node();
}

int report(const std::string& xmlPath, const std::string& problem, E_VIRTUAL_FOLDER_XML_RESULT result) {
    std::printf("CVIRTUALFOLDER_XML_ADAPTOR::getFolderInfo() %s: %s\n", xmlPath.c_str(), problem.c_str());
    return result;
}

} // namespace

CVIRTUALFOLDER_XML_ADAPTOR::CVIRTUALFOLDER_XML_ADAPTOR(const char* xmlPath)
    : m_pState(new SState{xmlPath != nullptr ? xmlPath : ""}) {}

CVIRTUALFOLDER_XML_ADAPTOR::~CVIRTUALFOLDER_XML_ADAPTOR() {
    delete m_pState;
}

int CVIRTUALFOLDER_XML_ADAPTOR::getFolderInfo(const std::string& name, SVIRTUAL_FOLDER_INFO& info) {
    const std::string& xmlPath = m_pState->sXmlPath;
    try {
        // Only a regular file is handed to the parser, which would take a directory's
        // nominal size for its length.
        std::error_code error;
        if (!std::filesystem::is_regular_file(xmlPath, error)) {
            return report(xmlPath, error ? "cannot be read: " + error.message() : "is not a regular file",
                          E_VIRTUAL_FOLDER_XML_RESULT_UNREADABLE);
        }
        pugi::xml_document document;
        const pugi::xml_parse_result parsed = document.load_file(xmlPath.c_str());
        if (!parsed) {
            return report(xmlPath, std::string("cannot be read as XML: ") + parsed.description(),
                          E_VIRTUAL_FOLDER_XML_RESULT_UNREADABLE);
        }
        const pugi::xml_node root = document.document_element();
        if (std::strcmp(root.name(), "virtualFolders") != 0) {
            return report(xmlPath, "the root element is not <virtualFolders>",
                          E_VIRTUAL_FOLDER_XML_RESULT_UNREADABLE);
        }
        const pugi::xml_node set = findFolderSet(root, name);
        if (!set) {
            return report(xmlPath, "no folder set named \"" + name + "\"",
                          E_VIRTUAL_FOLDER_XML_RESULT_NO_SUCH_SET);
        }
        std::string problem;
        if (!readFolderSet(set, info, problem)) {
            return report(xmlPath, "folder set \"" + name + "\": " + problem,
                          E_VIRTUAL_FOLDER_XML_RESULT_BAD_SET);
        }
        return E_VIRTUAL_FOLDER_XML_RESULT_OK;
    } catch (...) {
        return E_VIRTUAL_FOLDER_XML_RESULT_UNREADABLE;
    }
}
