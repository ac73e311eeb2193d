# Prints what an independent reader sees in a workbook, one line per cell:
# ref|value|fill|top|bottom|left|right|number format|horizontal alignment|value type|bold
# preceded by "sheets|<names>", "widths|<column letter>=<width>,...", "freeze|<top-left cell>",
# "filter|<range>", "page|<orientation>|<fit to page>|<pages wide>|<pages tall>|<rows repeated>" and
# "paper|<paper size code>" (9 is A4; none when the printer's default is left).
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
print("sheets|" + ",".join(book.sheetnames))
sheet = book.worksheets[0]
print("size|%d|%d" % (sheet.max_row, sheet.max_column))
print("widths|" + ",".join("%s=%.2f" % (k, v.width) for k, v in sorted(sheet.column_dimensions.items()) if v.width))
print("freeze|%s" % (sheet.freeze_panes or ""))
print("filter|%s" % (sheet.auto_filter.ref or ""))
setup = sheet.page_setup
fit = sheet.sheet_properties.pageSetUpPr.fitToPage if sheet.sheet_properties.pageSetUpPr else None
# An absent fitToWidth or fitToHeight means 1 in the file format.
wide = 1 if setup.fitToWidth is None else setup.fitToWidth
tall = 1 if setup.fitToHeight is None else setup.fitToHeight
print("page|%s|%s|%s|%s|%s" % (setup.orientation, fit, wide, tall, sheet.print_title_rows or ""))
print("paper|%s" % (setup.paperSize if setup.paperSize is not None else "none"))
for row in sheet.iter_rows():
    for cell in row:
        fill = cell.fill.fgColor.rgb if cell.fill and cell.fill.fill_type == "solid" else "none"
        b = cell.border
        print("|".join([cell.coordinate, "" if cell.value is None else str(cell.value), str(fill),
                        str(b.top.style), str(b.bottom.style), str(b.left.style), str(b.right.style),
                        cell.number_format, str(cell.alignment.horizontal), type(cell.value).__name__,
                        str(bool(cell.font and cell.font.b))]))
