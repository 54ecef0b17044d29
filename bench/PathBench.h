// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

// The row of a rate benchmark of PathBench.cpp, from Google Benchmark's items per second.
void addRateRow(const std::string& benchmark, double perSecond);
// Destroys the object the translation benchmarks share, while the platform is still there.
void destroyTranslationObject();
