"""A raw Ethernet peer on one interface: an AF_PACKET socket for every protocol.

packet_peer.py send IFACE FILE
    sends each frame of FILE (hex, one frame a line), in order.
packet_peer.py recv IFACE COUNT SECONDS
    prints "ready" once bound, then each frame that comes in (not those sent from this host's
    side of the interface), in hex, one a line, until COUNT frames or SECONDS have passed.
"""
import select
import socket
import sys
import time

ETH_P_ALL = 0x0003


def main():
    mode, iface = sys.argv[1], sys.argv[2]
    sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
    sock.bind((iface, 0))
    if mode == "send":
        with open(sys.argv[3]) as frames:
            for line in frames:
                if line.strip():
                    sock.send(bytes.fromhex(line.strip()))
        return 0
    count, end = int(sys.argv[3]), time.monotonic() + float(sys.argv[4])
    print("ready", flush=True)
    while count > 0:
        left = end - time.monotonic()
        if left <= 0 or not select.select([sock], [], [], left)[0]:
            break
        data, address = sock.recvfrom(65536)
        if address[2] == socket.PACKET_OUTGOING:
            continue
        print(data.hex(), flush=True)
        count -= 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
