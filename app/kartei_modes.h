// The options that choose kartei's modes beside the screen, each spelt
// here once: the row of each mode takes its option from here (the modes
// of app/database_modes.h and transfer/transfer_modes.h), kartei's table
// lists the rows in the order of kKarteiModeOptions (app/main.cpp), and
// ixorder, which has no mode of its own, refuses each of them by name.
#pragma once

#include <array>
#include <string_view>

namespace kartei {

inline constexpr std::string_view kCheckOption = "--check";
inline constexpr std::string_view kRepairOption = "--repair";
inline constexpr std::string_view kExportOption = "--export";
inline constexpr std::string_view kImportOption = "--import";
inline constexpr std::string_view kAlterOption = "--alter";

// In the order kartei's --help shows the modes.
inline constexpr std::array kKarteiModeOptions = {kCheckOption, kRepairOption, kExportOption,
                                                  kImportOption, kAlterOption};

}  // namespace kartei
