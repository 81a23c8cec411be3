"""The search distance of the system browser and the list chooser, as a model: keys are NFD with
case folding; the distance is 1 - Jaro-Winkler, where python3-jellyfish judges the matching, the
window and the prefix bonus (it halves the out-of-order count in whole numbers, the program keeps
the half: d() checks jellyfish with the rounding and scores without it)."""
import unicodedata

import jellyfish


def key(t):
    return unicodedata.normalize('NFD', t).casefold()


def jw(a, b, whole_halves):
    s, l = (a, b) if len(a) < len(b) else (b, a)
    window = max(len(l) // 2 - 1, 0)
    used = [False] * len(l)
    picked = []
    for i, c in enumerate(s):
        for j in range(max(0, i - window), min(len(l) - 1, i + window) + 1):
            if not used[j] and l[j] == c:
                used[j] = True
                picked.append(c)
                break
    m = len(picked)
    if not m:
        return 0.0
    out = sum(1 for c, p in zip((l[j] for j in range(len(l)) if used[j]), picked) if c != p)
    t = out // 2 if whole_halves else out / 2
    jaro = ((m - t) / m + m / len(a) + m / len(b)) / 3
    prefix = 0
    while prefix < min(len(a), len(b), 4) and a[prefix] == b[prefix]:
        prefix += 1
    return jaro if jaro < 0.7 else jaro + prefix * 0.1 * (1 - jaro)


def d(a, b):
    if not a or not b:
        return 1.0
    assert abs(jw(a, b, True) - jellyfish.jaro_winkler_similarity(a, b)) < 1e-12, (a, b)
    return 1.0 - jw(a, b, False)
