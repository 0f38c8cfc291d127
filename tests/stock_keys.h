// Keys that make and open C:STOCK (NAME 20, QTY# 5) from the start of kartei.
#pragma once

#include <string>

namespace kartei::testing {

inline const std::string kDefineStock = "C\nSTOCK\nY\nNAME\n20\nQTY#\n5\n\n\n";
inline const std::string kOpenStock = "C\nSTOCK\n";
inline const std::string kEndRun = "{F10}Y\n";
// NUTS 40, BOLTS 7 and SCREWS 120 in slots 1 to 3.
inline const std::string kThreeRecords =
    kDefineStock + "{F1}NUTS\n40\nY\nBOLTS\n7\nY\nSCREWS\n120\nY\n\n" + kEndRun;
// The same with BOLTS deleted, so that slot 2 is free.
inline const std::string kWithFreeSlot =
    kDefineStock + "{F1}NUTS\n40\nY\nBOLTS\n7\nY\nSCREWS\n120\nY\n\n{F3}#2\nDELETE\n\n" + kEndRun;
// ADD of WASHERS 9 at the end of kThreeRecords, cut short by a power cut
// at its fault point kAfterTheDataRecord: its journal is complete and the
// data record is written, its index entry not.
inline const std::string kAddWashers = kOpenStock + "{F1}WASHERS\n9\nY\n";
inline constexpr int kAfterTheDataRecord = 12;

}  // namespace kartei::testing
