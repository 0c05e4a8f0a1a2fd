/*
 * Keeps every fuzz entry point in one constant table that pairs its name with its function, and
 * hands it out as a span in a fixed order.
 */
#include "tests/fuzz/targets/fuzz_targets.h"

namespace fuzz {

std::span<const Target> AllTargets() {
  static constexpr Target kTargets[] = {
      {"dbf", &FuzzDbfTable},
      {"expr", &FuzzExpression},
      {"mdx", &FuzzMdxIndex},
      {"memo", &FuzzMemoFile},
      {"import", &FuzzDelimitedImport},
      {"factfinder", &FuzzFactFinderCreation},
      {"geolist", &FuzzGeographyList},
      {"settings", &FuzzSettingsFile},
  };
  return kTargets;
}

}  // namespace fuzz
