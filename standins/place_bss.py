#!/usr/bin/env python3
"""Gives a linked stand-in game the section layout of one build of the host.

The linker cannot be told the exact virtual size of ".bss", so this step
renames the linker's own zero-initialised section (which then no longer
contains the name ".bss") and appends two uninitialised sections: a gap up to
the chosen start and ".bss" with exactly the build's virtual size. Appending
keeps every existing address valid; SizeOfImage follows the new end.

It also writes the routine the library patches into the image, at its address
in the code padding, as the host has its routine in its own image: a library
loaded into the game before the game's first instruction runs (a client's
remote LoadLibraryA into the suspended game) must find it there. The routine
counts its calls in the 32-bit word at COUNTER_ADDRESS: "inc dword [COUNTER];
ret 4" in a PE32 image, "inc dword [rip + to COUNTER]; ret" in a PE32+ one.

usage: place_bss.py EXE BSS_VIRTUAL_SIZE BSS_START PATCH_ADDRESS TABLE_ADDRESS COUNTER_ADDRESS
"""
import struct
import sys

ROW_BYTES = 40
ROWS = 34
ROUTINE_BYTES = 16
PADDING_BYTE = 0xCC


def fail(message):
    sys.exit("place_bss: " + message)


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def main():
    path = sys.argv[1]
    bss_size, bss_start, patch, table, counter = (int(a, 0) for a in sys.argv[2:7])
    data = bytearray(open(path, "rb").read())
    if data[0:2] != b"MZ":
        fail("not an executable")
    nt = struct.unpack_from("<I", data, 60)[0]
    if data[nt:nt + 4] != b"PE\0\0":
        fail("no PE signature")
    count = struct.unpack_from("<H", data, nt + 6)[0]
    optional_size = struct.unpack_from("<H", data, nt + 20)[0]
    opt = nt + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    if magic == 0x10B:  # PE32: a 32-bit image base
        image_base, section_align = struct.unpack_from("<II", data, opt + 28)
    elif magic == 0x20B:  # PE32+: a 64-bit image base
        image_base, section_align = struct.unpack_from("<QI", data, opt + 24)
    else:
        fail("not a PE32 or PE32+ image")
    size_of_headers = struct.unpack_from("<I", data, opt + 60)[0]
    table_at = opt + optional_size

    sections = []
    for i in range(count):
        at = table_at + 40 * i
        name = bytes(data[at:at + 8]).rstrip(b"\0")
        vsize, rva, raw_size, raw_ptr = struct.unpack_from("<IIII", data, at + 8)
        sections.append((at, name, vsize, rva, raw_size, raw_ptr))
    if any(s[1] == b".gap" for s in sections):
        return  # placed already
    for at, name, *_ in sections:
        if name == b".bss":
            data[at:at + 8] = b".zdata\0\0"
        elif b".bss" in name:
            fail("section %r would be found before .bss" % name)

    text = [s for s in sections if s[1] == b".text"]
    if not text:
        fail("no .text")
    _, _, text_vsize, text_rva, text_raw_size, text_raw_ptr = text[0]
    if not (text_rva <= patch - image_base and
            patch - image_base + ROUTINE_BYTES <= text_rva + min(text_vsize, text_raw_size)):
        fail("patch address 0x%x outside .text" % patch)
    routine_at = text_raw_ptr + patch - image_base - text_rva
    if any(b != PADDING_BYTE for b in data[routine_at:routine_at + ROUTINE_BYTES]):
        fail("patch address 0x%x not in the code padding" % patch)
    if not (bss_start <= counter and counter + 4 <= bss_start + bss_size):
        fail("routine counter not inside .bss")
    if counter + 4 > table and counter < table + ROWS * ROW_BYTES:
        fail("routine counter inside the player table")
    if magic == 0x10B:
        routine = b"\xFF\x05" + struct.pack("<I", counter) + b"\xC2\x04\x00"
    else:
        routine = b"\xFF\x05" + struct.pack("<i", counter - (patch + 6)) + b"\xC3"
    data[routine_at:routine_at + len(routine)] = routine

    end = max(rva + align(vsize, section_align) for _, _, vsize, rva, _, _ in sections)
    bss_rva = bss_start - image_base
    if bss_rva % section_align or bss_rva <= end:
        fail("bss start 0x%x not after the image end 0x%x" % (bss_start, image_base + end))
    if not (bss_start <= table and table + ROWS * ROW_BYTES <= bss_start + bss_size):
        fail("player table not inside .bss")
    new_table_end = table_at + 40 * (count + 2)
    first_raw = min([s[5] for s in sections if s[4]] + [size_of_headers])
    if new_table_end > first_raw:
        fail("no room for two more section headers")

    def header(name, rva, vsize, characteristics):
        return struct.pack("<8sIIIIIIHHI", name, vsize, rva, 0, 0, 0, 0, 0, 0, characteristics)

    uninitialised_read = 0x00000080 | 0x40000000
    uninitialised_read_write = uninitialised_read | 0x80000000
    at = table_at + 40 * count
    data[at:at + 40] = header(b".gap", end, bss_rva - end, uninitialised_read)
    data[at + 40:at + 80] = header(b".bss", bss_rva, bss_size, uninitialised_read_write)
    struct.pack_into("<H", data, nt + 6, count + 2)
    struct.pack_into("<I", data, opt + 56, bss_rva + align(bss_size, section_align))
    struct.pack_into("<I", data, opt + 64, 0)  # checksum: not checked for programs
    open(path, "wb").write(bytes(data))


if __name__ == "__main__":
    main()
