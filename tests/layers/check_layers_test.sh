#!/bin/bash
# The check of the layers on a small tree of its own: what a layer may
# include passes, and each include the layering does not allow is refused
# with its file, its line and the rule.
#
#   tests/layers/check_layers_test.sh SOURCE_DIR
set -uo pipefail

check=$(cd "$1" && pwd)/tools/check-layers
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree" || exit 1
mkdir -p app console records reports
touch app/program_state.h app/database.h console/line_editor.h records/index_files.h \
      reports/selection.h

failed=0
# expect STATUS MESSAGE INCLUDE...: records/case.cpp with these includes,
# checked as the records layer (its own folder, ProgramState and the console
# allowed), ends with STATUS and says MESSAGE on standard error.
expect() {
    local status=$1 message=$2
    shift 2
    printf '%s\n' "// a source of the records layer" "$@" >records/case.cpp
    local said
    said=$("$check" records records app/program_state.h console -- records/case.cpp 2>&1)
    local got=$?
    if [ "$got" != "$status" ] || [ "$said" != "$message" ]; then
        echo "FAILED: $*"
        echo "  expected status $status and: $message"
        echo "  got status $got and: $said"
        failed=1
    fi
}

rule="records may include only from records, app/program_state.h, console (the layers: CMakeLists.txt)"
expect 0 "" '#include "records/index_files.h"' '#include "console/line_editor.h"' \
       '#include "app/program_state.h"' '#include <string>' '#include "csv.h"'
expect 1 "records/case.cpp:3: error: includes \"reports/selection.h\", but $rule" \
       '#include "console/line_editor.h"' '#include "reports/selection.h"'
expect 1 "records/case.cpp:2: error: includes \"app/database.h\", but $rule" \
       '#include "app/database.h"'
expect 1 "records/case.cpp:2: error: includes \"reports/selection.h\", but $rule" \
       '  #  include <reports/selection.h>'
expect 1 "records/case.cpp:2: error: includes \"index_files.h\" by a path from its own folder; includes are paths from the top of the tree" \
       '#include "index_files.h"'
exit $failed
