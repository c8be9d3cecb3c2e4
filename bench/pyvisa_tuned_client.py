#!/usr/bin/python3
"""The PyVISA script of bench/pyvisa_client.py, tuned for speed with the same libraries.

What a lab user who cares about speed would write: PyVISA and pyvisa-py again, a raw
TCPIP SOCKET resource, the "++" commands sent by the script, and the same bus sequence:
the device clear and "opc on;XYZ ATC" once, then for each record "VS1?", "HS1?",
"MODE DIG;DIG DAT;ATC;READ ATC", the serial polls until the record is complete and the
block read.

What makes it faster than the plain script: each exchange goes out in one write (a command
and the "++read eoi" or "++spoll" that follows it), so no small second segment waits behind
the first for the adapter's delayed acknowledgement (pyvisa-py 0.5 cannot turn Nagle's
algorithm off on a SOCKET resource); the adapter settings go out once in one write; the
block is read with one exact read_bytes of everything the adapter sends for it (the
reads it makes stop at each CR in the data, but take it from what has arrived); the rows
are formatted with one join.

It writes the same CSV file as dq2270 acquire atc, byte for byte, but for three header
lines that name who wrote the file and when: "# program:" (this script, not the
program's version), "# backend:" (the VISA resource, not the program's backend name) and
"# acquired:" (the time this script read the block). Its numbers are written as the
program writes them: the shortest text that reads back, laid out as C++'s std::to_chars
lays it out (repr would write "0.0" for a whole number).

    pyvisa_tuned_client.py HOST:PORT COUNT OUTPUT_PATTERN     # OUTPUT_PATTERN holds {n}
"""
import struct
import sys
import time

import pyvisa

COMPLETE = (2, 18, 66, 82)  # the serial-poll bytes of a finished operation
# What the adapter sends for one block: the 3 header bytes, 512 samples, the checksum and
# LF, then the CR it appends after the byte with EOI.
BLOCK_BYTES = 3 + 1024 + 2 + 1


def laid_out(digits, exponent, sign):
    """The shorter of the fixed and the scientific layout of the number d.ddd x 10^exponent
    of these digits (the fixed one when both are as long), as C++'s std::to_chars writes it."""
    scientific = "%s%s%se%s%02d" % (sign, digits[0], "." + digits[1:] if digits[1:] else "",
                                    "-" if exponent < 0 else "+", abs(exponent))
    if exponent < 0:
        fixed = sign + "0." + "0" * (-exponent - 1) + digits
    elif exponent + 1 >= len(digits):
        fixed = sign + digits + "0" * (exponent + 1 - len(digits))
    else:
        fixed = sign + digits[:exponent + 1] + "." + digits[exponent + 1:]
    return fixed if len(fixed) <= len(scientific) else scientific


def shortest_text(value, single=False):
    """The shortest text that reads back to the same number (single precision when asked),
    laid out as the program lays it out."""
    if value == 0:
        return "-0" if str(value)[0] == "-" else "0"
    for precision in range(17):
        text = "%.*e" % (precision, value)
        back = float(text)
        if single:
            back = struct.unpack("f", struct.pack("f", back))[0]
        if back == value:
            break
    mantissa, exponent = text.split("e")
    sign = "-" if mantissa[0] == "-" else ""
    digits = mantissa.lstrip("-").replace(".", "").rstrip("0") or "0"
    text = laid_out(digits, int(exponent), sign)
    # A whole number written without an exponent gets all its exact digits, not zeros.
    return "%d" % value if "." not in text and "e" not in text else text


def number_text(value):
    """shortest_text of a double, through repr where repr already writes the same text: it
    differs only for whole numbers ("2.0"), exponents of 16 and more, and one digit after
    "0.000" (to_chars writes "2e-04")."""
    text = repr(value)
    if text[-2:] == ".0" or "e+" in text or text[-6:-1] == "0.000" and text[:-6] in ("", "-"):
        return shortest_text(value)
    return text


def main():
    target, count, pattern = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    host, port = target.rsplit(":", 1)
    resource = "TCPIP0::%s::%s::SOCKET" % (host, port)
    manager = pyvisa.ResourceManager("@py")
    adapter = manager.open_resource(resource, write_termination="\n", read_termination="\r",
                                    timeout=3000)
    # Controller mode, reads on request, EOI on the last byte, nothing appended to what is
    # sent; each answer is followed by a CR, so that a text read knows where it ends. Then
    # the device clear and the start-up message, all in one write.
    adapter.write("\n".join(("++savecfg 0", "++mode 1", "++auto 0", "++eoi 1", "++eos 3",
                             "++eot_enable 1", "++eot_char 13", "++addr 0 96", "++clr",
                             "opc on;XYZ ATC")))
    single = struct.Struct("f")
    points_per_division = single.unpack(single.pack(51.2))[0]
    samples_of = struct.Struct(">512h").unpack_from
    indexes = range(512)

    for n in range(1, count + 1):
        vs1 = float(adapter.query("VS1?\n++read eoi").split()[1])
        hs1 = float(adapter.query("HS1?\n++read eoi").split()[1])
        volts = single.unpack(single.pack(vs1 / 64))[0]
        seconds = hs1 / points_per_division
        adapter.write("MODE DIG;DIG DAT;ATC;READ ATC\n++spoll")
        # The adapter's own answer ends in CR LF. Polled again after 0.1 s, as the program does.
        while int(adapter.read(termination="\r\n")) not in COMPLETE:
            time.sleep(0.1)
            adapter.write("++spoll")
        adapter.write("++read eoi")
        block = adapter.read_bytes(BLOCK_BYTES)
        now = time.time()
        acquired = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(now)) + ".%03dZ" % (
            int(now * 1000) % 1000)
        samples = [round(s / 2) for s in samples_of(block, 3)]  # halves to the even one
        volts_text = shortest_text(volts, single=True)
        factor = float(volts_text)
        header = ("# dq2270 waveform 1\n# program: pyvisa_tuned_client\n# backend: pyvisa-py "
                  "%s\n# acquired: %s\n# acquisition: ATC\n# volts_per_count: %s\n"
                  "# seconds_per_point: %s\n# ground_reference: none\nindex,time_s,volts,counts\n"
                  % (resource, acquired, volts_text, number_text(seconds)))
        rows = "".join(["%d,%s,%s,%d\n" % (i, number_text(i * seconds), number_text(s * factor), s)
                        for i, s in zip(indexes, samples)])
        with open(pattern.replace("{n}", str(n)), "w") as out:
            out.write(header + rows)
    adapter.close()


if __name__ == "__main__":
    main()
