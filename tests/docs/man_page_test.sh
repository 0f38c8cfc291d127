#!/bin/sh
# Renders a manual page with groff's man macros, every warning enabled, and
# fails on any warning or error it gives.
set -eu
page=$1
messages=$(groff -ww -man -z "$page" 2>&1) || { printf '%s\n' "$messages"; exit 1; }
if [ -n "$messages" ]; then
  printf '%s\n' "$messages"
  exit 1
fi
