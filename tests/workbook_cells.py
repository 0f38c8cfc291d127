"""Reads a workbook back with openpyxl and compares every cell with the CSV
export of the same database. Usage: workbook_cells.py BOOK.xlsx EXPORT.csv

Prints what a spreadsheet shows of it, one fact a line:
  sheets: NAME ...
  header: the first row's texts and whether they are bold
  widths: each column's width in whole characters
  numbers: each number cell as CELL=VALUE (NUMBER FORMAT)
then every cell that differs from the CSV (a number cell where the CSV's
column ends in "#" must be the CSV's text read as a number; an empty CSV
value an empty cell; any other value that text, stored as text), and
"N cells as in the CSV" at the end.
"""
import csv
import math
import sys

import openpyxl


def matches(cell, text, numeric):
    if text == "":
        return cell.value is None
    if numeric and cell.data_type == "n":
        return cell.value == float(text)
    return cell.data_type == "s" and cell.value == text


def main(book_path, csv_path):
    book = openpyxl.load_workbook(book_path)
    sheet = book.active
    with open(csv_path, newline="", encoding="utf-8") as exported:
        rows = list(csv.reader(exported))
    print("sheets:", " ".join(book.sheetnames))
    header = list(sheet.iter_rows(min_row=1, max_row=1))[0]
    print("header:", " ".join(cell.value for cell in header),
          "bold" if all(cell.font.b for cell in header) else "plain",
          "frozen at", sheet.freeze_panes)
    letters = [cell.column_letter for cell in header]
    print("widths:", " ".join(str(math.floor(sheet.column_dimensions[letter].width))
                              for letter in letters))
    numbers = [f"{cell.coordinate}={cell.value!r} ({cell.number_format})"
               for row in sheet.iter_rows(min_row=2) for cell in row if cell.data_type == "n"
               and cell.value is not None]
    print("numbers:", " ".join(numbers))
    same = 0
    width = max(sheet.max_column, len(rows[0]))
    for r in range(max(sheet.max_row, len(rows))):
        values = rows[r] if r < len(rows) else []
        for c in range(width):
            text = values[c] if c < len(values) else ""
            cell = sheet.cell(row=r + 1, column=c + 1)
            numeric = r > 0 and c < len(rows[0]) and rows[0][c].endswith("#")
            if matches(cell, text, numeric):
                same += 1
            else:
                print(f"{cell.coordinate}: {cell.value!r} ({cell.data_type}) in the workbook, "
                      f"{text!r} in the CSV")
    print(same, "cells as in the CSV")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
