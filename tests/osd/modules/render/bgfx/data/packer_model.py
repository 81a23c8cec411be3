# The atlas packer's placement rule, written from its description: inputs sorted by area,
# largest first (ties in input order); each free area takes the first unplaced input that fits
# and splits into two areas (A: below as wide as the input, right at full height; B: right as
# high as the input, below at full width), A only when B's larger area is smaller than A's; the
# larger area of the pair is filled first, A2 before A1 and B2 before B1 on equal areas.
# Reads sets ("size w h w h ..." per line), prints each pack as "hash x y w h" records in the
# order a walk of its tree gives (node, first child's tree, then the second child's), "fail"
# when an input fits no empty pack.
import sys

sys.setrecursionlimit(100000)
FREE = 0xFFFFFFFF


def pack(size, rects):
    inputs = sorted(
        ({"w": w, "h": h, "hash": i + 1, "done": False} for i, (w, h) in enumerate(rects)),
        key=lambda r: -(r["w"] * r["h"]),
    )
    nodes = []
    roots = []
    placed = [0]

    def area(n):
        return n["w"] * n["h"]

    def split(n, r):
        node = nodes[n]
        x, y, W, H = node["x"], node["y"], node["w"], node["h"]
        w, h = r["w"], r["h"]
        a1 = {"x": x, "y": y + h, "w": w, "h": H - h}
        a2 = {"x": x + w, "y": y, "w": W - w, "h": H}
        b1 = {"x": x + w, "y": y, "w": W - w, "h": h}
        b2 = {"x": x, "y": y + h, "w": W, "h": H - h}
        if max(area(b1), area(b2)) < max(area(a1), area(a2)):
            small, big = a1, a2
        else:
            small, big = b1, b2
        pair = [big, small] if area(big) >= area(small) else [small, big]
        for part in pair:
            part.update(hash=node["hash"], kids=[-1, -1])
            nodes.append(part)
        node.update(w=w, h=h, hash=r["hash"], kids=[len(nodes) - 2, len(nodes) - 1])
        r["done"] = True

    def fill(n):
        for r in inputs:
            if not r["done"] and r["w"] <= nodes[n]["w"] and r["h"] <= nodes[n]["h"]:
                placed[0] += 1
                split(n, r)
                fill(nodes[n]["kids"][0])
                fill(nodes[n]["kids"][1])
                return True
        return False

    while placed[0] < len(inputs):
        nodes.append({"x": 0, "y": 0, "w": size, "h": size, "hash": FREE, "kids": [-1, -1]})
        roots.append(len(nodes) - 1)
        if not fill(roots[-1]):
            return None

    def walk(n, out):
        while n >= 0:
            node = nodes[n]
            if node["hash"] == 0:
                return
            out.append("%d %d %d %d %d" % (node["hash"], node["x"], node["y"], node["w"], node["h"]))
            if node["kids"][0] >= 0:
                walk(node["kids"][0], out)
            n = node["kids"][1]

    result = []
    for root in roots:
        out = []
        walk(root, out)
        result.append(" ".join(out))
    return result


for line in sys.stdin:
    numbers = [int(v) for v in line.split()]
    packs = pack(numbers[0], list(zip(numbers[1::2], numbers[2::2])))
    print("fail" if packs is None else " | ".join(packs))
