// The stock database of the tests, C:STOCK (NAME 20, QTY# 5): its layout
// file and the keys that make, fill and open it from the start of kartei.
#pragma once

#include <string>

namespace kartei::testing {

// The text of STOCK.HDR.
inline const std::string kStockLayout = "NAME\r\n 20 \r\nQTY#\r\n 5 \r\n";

// Keys that define the database `name` on drive C with the stock layout;
// the menu follows.
inline std::string defineStockAs(const std::string& name) {
  return "C\n" + name + "\nY\nNAME\n20\nQTY#\n5\n\n\n";
}
inline const std::string kDefineStock = defineStockAs("STOCK");
inline const std::string kOpenStock = "C\nSTOCK\n";
inline const std::string kEndRun = "{F10}Y\n";
// ADD of NUTS 40, BOLTS 7 and SCREWS 120 from the menu; the menu follows.
inline const std::string kAddThree = "{F1}NUTS\n40\nY\nBOLTS\n7\nY\nSCREWS\n120\nY\n\n";
// NUTS 40, BOLTS 7 and SCREWS 120 in slots 1 to 3.
inline const std::string kThreeRecords = kDefineStock + kAddThree + kEndRun;
// The same with BOLTS deleted, so that slot 2 is free.
inline const std::string kWithFreeSlot = kDefineStock + kAddThree + "{F3}#2\nDELETE\n\n" + kEndRun;
// ADD of WASHERS 9 at the end of kThreeRecords, cut short by a power cut
// at its fault point kAfterTheDataRecord: its journal is complete and the
// data record is written, its index entry not.
inline const std::string kAddWashers = kOpenStock + "{F1}WASHERS\n9\nY\n";
inline constexpr int kAfterTheDataRecord = 6;

}  // namespace kartei::testing
