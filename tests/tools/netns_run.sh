#!/bin/sh
# Runs a command in a private user and network namespace: loopback up and IPv6 off, so the only
# frames and ports are those the command makes. Interfaces made there vanish with it.
exec unshare -rn sh -c '
    ip link set lo up &&
    sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 &&
    exec "$@"' netns_run "$@"
