#!/usr/bin/python3
"""The script a lab user would write instead of dq2270 acquire: PyVISA with its pure-Python
backend (pyvisa-py, Debian's python3-pyvisa-py), which has no Prologix session, so it opens
the adapter as a raw TCPIP SOCKET resource and sends the "++" commands itself. The same
bus sequence as dq2270 acquire atc --count N (the device clear and "opc on;XYZ ATC" once,
then for each record "VS1?", "HS1?", the block read with its serial polls) and the same
CSV, one file per record.

    pyvisa_client.py HOST:PORT COUNT OUTPUT_PATTERN     # OUTPUT_PATTERN holds {n}
"""
import struct
import sys
import time

import pyvisa

COMPLETE = (2, 18, 66, 82)  # the serial-poll bytes of a finished operation


def shortest_single(value):
    """The shortest text that reads back to the same single-precision number."""
    for digits in range(1, 10):
        text = "%.*g" % (digits, value)
        if struct.unpack("f", struct.pack("f", float(text)))[0] == value:
            return text
    return repr(value)


def halved(count):
    """A sample halved, halves to the even neighbour, as the program does."""
    return round(count / 2)


def main():
    target, count, pattern = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    host, port = target.rsplit(":", 1)
    manager = pyvisa.ResourceManager("@py")
    adapter = manager.open_resource("TCPIP0::%s::%s::SOCKET" % (host, port),
                                    write_termination="\n", read_termination="\r",
                                    timeout=3000)
    # Controller mode, reads on request, EOI on the last byte, nothing appended to what is
    # sent; each answer is followed by a CR, so that a text read knows where it ends.
    for setting in ("++savecfg 0", "++mode 1", "++auto 0", "++eoi 1", "++eos 3",
                    "++eot_enable 1", "++eot_char 13", "++addr 0 96"):
        adapter.write(setting)
    adapter.write("++clr")
    adapter.write("opc on;XYZ ATC")

    def query(command):
        adapter.write(command)
        adapter.write("++read eoi")
        return adapter.read()

    for n in range(1, count + 1):
        volts = struct.unpack("f", struct.pack("f", float(query("VS1?").split()[1]) / 64))[0]
        seconds = float(query("HS1?").split()[1]) / struct.unpack("f", struct.pack("f", 51.2))[0]
        adapter.write("MODE DIG;DIG DAT;ATC;READ ATC")
        while True:
            adapter.write("++spoll")
            # The adapter's own answer ends in CR LF.
            if int(adapter.read(termination="\r\n")) in COMPLETE:
                break
            time.sleep(0.1)
        adapter.write("++read eoi")
        block = adapter.read_bytes(3 + 1024)
        adapter.read_raw()  # the trailer and the CR after it
        samples = [halved(s) for s in struct.unpack(">512h", block[3:])]
        volts_text = shortest_single(volts)
        factor = float(volts_text)
        lines = ["# dq2270 waveform 1", "# program: pyvisa_client", "# acquisition: ATC",
                 "# volts_per_count: " + volts_text, "# seconds_per_point: " + repr(seconds),
                 "# ground_reference: none", "index,time_s,volts,counts"]
        lines += ["%d,%r,%r,%d" % (i, i * seconds, s * factor, s) for i, s in enumerate(samples)]
        with open(pattern.replace("{n}", str(n)), "w") as out:
            out.write("\n".join(lines) + "\n")
    adapter.close()


if __name__ == "__main__":
    main()
