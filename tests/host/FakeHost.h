#pragma once

#include "storvane/host/E_DOCUMENT_ITEM_TYPE.h"

#include <map>
#include <string>
#include <vector>

// Knobs of the scripted host that the white-box tests link in place of a real host
// application. Tests set them on the test thread before they make objects; reset()
// puts every knob back. Not thread-safe.
namespace fakehost {

// getRegInt answers from this table, else with the default it was given.
extern std::map<std::string, int> g_regInts;
// Every key getRegInt was asked for, in order.
extern std::vector<std::string> g_regIntKeys;

// CFileFilter: the statuses its two list calls return, and what it was told.
extern int g_nClearStatus;
extern int g_nSetStatus;
extern int g_nFiltersAlive;
extern std::vector<std::string> g_filterCalls;

void reset();

} // namespace fakehost
