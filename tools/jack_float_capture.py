#!/usr/bin/env python3
"""Records JACK output ports to a 32-bit float WAV file, exactly as the client wrote them.

jack_rec writes 32-bit integer samples, which wrap around above full scale, so a block that left a
client louder than full scale cannot be seen in its files. This client keeps the floats. It needs
only the standard library and libjack; every cycle's whole buffer is kept, so the file's first frame
is the first frame of a server period and the period grid of the file is the server's.

Usage: jack_float_capture.py OUT.wav SECONDS PORT [PORT...]
Stops after SECONDS, or at SIGTERM / SIGINT, and writes the file then. Prints the sample rate, the
period, the cycles recorded and the cycles it missed (the frame counter jumped by more than a period:
the file is joined there, on the grid still), the file's frames at which it was joined with the frames
left out there (F+S), and the wall clock's time of the first cycle (to place other programs' actions
on the file).
"""
import ctypes
import signal
import struct
import sys
import threading
import time
from array import array


def write_float_wav(path, rate, channels):
    frames = min(len(c) for c in channels)
    interleaved = array("f", bytes(4 * frames * len(channels)))
    for i, channel in enumerate(channels):
        interleaved[i::len(channels)] = channel[:frames]
    if sys.byteorder != "little":
        interleaved.byteswap()
    data = interleaved.tobytes()
    n = len(channels)
    header = (b"RIFF" + struct.pack("<I", 4 + 8 + 18 + 8 + 4 + 8 + len(data)) + b"WAVE"
              + b"fmt " + struct.pack("<IHHIIHHH", 18, 3, n, rate, rate * 4 * n, 4 * n, 32, 0)
              + b"fact" + struct.pack("<II", 4, frames)
              + b"data" + struct.pack("<I", len(data)))
    with open(path, "wb") as out:
        out.write(header)
        out.write(data)
    return frames


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    path, seconds, sources = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
    done = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: done.set())
    jack = ctypes.CDLL("libjack.so.0")
    jack.jack_client_open.restype = ctypes.c_void_p
    jack.jack_client_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    jack.jack_port_register.restype = ctypes.c_void_p
    jack.jack_port_register.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p,
                                        ctypes.c_ulong, ctypes.c_ulong]
    jack.jack_port_name.restype = ctypes.c_char_p
    jack.jack_port_name.argtypes = [ctypes.c_void_p]
    jack.jack_port_get_buffer.restype = ctypes.c_void_p
    jack.jack_port_get_buffer.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
    jack.jack_last_frame_time.restype = ctypes.c_uint32
    jack.jack_last_frame_time.argtypes = [ctypes.c_void_p]
    for name in ("jack_activate", "jack_deactivate", "jack_client_close"):
        getattr(jack, name).argtypes = [ctypes.c_void_p]
    jack.jack_get_sample_rate.argtypes = [ctypes.c_void_p]
    jack.jack_get_buffer_size.argtypes = [ctypes.c_void_p]
    jack.jack_connect.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
    Process = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_uint32, ctypes.c_void_p)
    jack.jack_set_process_callback.argtypes = [ctypes.c_void_p, Process, ctypes.c_void_p]

    status = ctypes.c_int(0)
    client = jack.jack_client_open(b"float_capture", 1, ctypes.byref(status))  # no server start
    if not client:
        sys.exit("float_capture: no JACK server (status 0x%x)" % status.value)
    rate = jack.jack_get_sample_rate(client)
    period = jack.jack_get_buffer_size(client)
    ports = [jack.jack_port_register(client, b"in_%d" % (i + 1), b"32 bit float mono audio", 1, 0)
             for i in range(len(sources))]

    # Room for the whole recording up front, so the callback only copies.
    capacity = (int(seconds * rate) // period + 2) * period
    stores = [bytearray(4 * capacity) for _ in ports]
    addresses = [ctypes.addressof(ctypes.c_char.from_buffer(s)) for s in stores]
    for address, store in zip(addresses, stores):
        ctypes.memset(address, 0, len(store))  # mapped now, not at the callback's first touch
    state = {"frames": 0, "cycles": 0, "missed": 0, "first": None, "last": None}
    # Where each missed stretch was joined, and how many frames it left out.
    joins = array("q", bytes(8 * (capacity // period + 1)))
    skipped = array("q", bytes(8 * (capacity // period + 1)))

    def process(nframes, _arg):
        if done.is_set() or state["frames"] + nframes > capacity:
            done.set()
            return 0
        at = jack.jack_last_frame_time(client)
        if state["last"] is None:
            state["first"] = at
            state["wall"] = time.time()
        elif (at - state["last"]) & 0xffffffff > nframes:
            joins[state["missed"]] = state["frames"]
            skipped[state["missed"]] = ((at - state["last"]) & 0xffffffff) - nframes
            state["missed"] += 1
        state["last"] = at
        offset = 4 * state["frames"]
        for port, address in zip(ports, addresses):
            ctypes.memmove(address + offset, jack.jack_port_get_buffer(port, nframes), 4 * nframes)
        state["frames"] += nframes
        state["cycles"] += 1
        return 0

    callback = Process(process)  # kept referenced for the client's life
    jack.jack_set_process_callback(client, callback, None)
    if jack.jack_activate(client) != 0:
        sys.exit("float_capture: could not activate")
    for port, source in zip(ports, sources):
        if jack.jack_connect(client, source.encode(), jack.jack_port_name(port)) != 0:
            sys.exit("float_capture: could not connect " + source)
    done.wait(seconds)
    done.set()
    jack.jack_deactivate(client)
    jack.jack_client_close(client)

    frames = state["frames"]
    channels = [array("f", bytes(s[:4 * frames])) for s in stores]
    write_float_wav(path, rate, channels)
    print("float_capture: %d Hz, period %d, %d cycles (%d frames, %.1f s), %d missed, first frame %s "
          "(period boundary: %s)" % (rate, period, state["cycles"], frames, frames / rate,
                                     state["missed"], state["first"],
                                     state["first"] is not None and state["first"] % period == 0))
    if state["first"] is not None:
        print("float_capture: first cycle at %.3f s of the wall clock" % state["wall"])
    if state["missed"]:
        print("float_capture: joined at frames %s" % " ".join("%d+%d" % (j, k) for j, k in
                                                             zip(joins[:state["missed"]], skipped[:state["missed"]])))


if __name__ == "__main__":
    main()
