# Prints what an independent reader sees in a workbook, one line per cell:
# ref|value|fill|top|bottom|left|right|number format|horizontal alignment
# preceded by "sheets|<names>" and "widths|<column letter>=<width>,...".
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
print("sheets|" + ",".join(book.sheetnames))
sheet = book.worksheets[0]
print("size|%d|%d" % (sheet.max_row, sheet.max_column))
print("widths|" + ",".join("%s=%.2f" % (k, v.width) for k, v in sorted(sheet.column_dimensions.items()) if v.width))
for row in sheet.iter_rows():
    for cell in row:
        fill = cell.fill.fgColor.rgb if cell.fill and cell.fill.fill_type == "solid" else "none"
        b = cell.border
        print("|".join([cell.coordinate, "" if cell.value is None else str(cell.value), str(fill),
                        str(b.top.style), str(b.bottom.style), str(b.left.style), str(b.right.style),
                        cell.number_format, str(cell.alignment.horizontal)]))
