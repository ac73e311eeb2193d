# Independent reading of an Intel HEX file with the intelhex module, for comparison with the station's
# reader. Prints three lines: the image length (highest address below 0x10000 plus 1, 1 when there is
# none), the 65,536 image bytes and the 14 bytes from 0x300000, both as hex with 0xFF for gaps.
import sys
import intelhex

ih = intelhex.IntelHex(sys.argv[1])
low = [a for a in ih.addresses() if a < 0x10000]
print(max(low) + 1 if low else 1)
print(bytes(ih.tobinarray(start=0, size=0x10000)).hex())
print(bytes(ih[0x300000 + k] for k in range(14)).hex())
