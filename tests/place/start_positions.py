#!/usr/bin/env python3
# Works out the expected values of AnchorTest (place_start_test.cpp) in the
# same floating-point operations as the placer: the centre of the fixed
# elements, the two start-position passes, a sweep of the weighted mean after
# each, and the initial Manhattan net length.
#
# Fixed: F1 (10, 20), F2 (30, 40), the input pad's buffer at (57, 0) with its
# position (57, 1), the output pad's buffer at (57, 129) and its direct KPE D
# at (57, 128). Free: G1 = F1 | F2 and G2 = G1 | a, which feeds D.

cx = (10 + 30 + 57 + 57 + 57) / 5
cy = (20 + 40 + 0 + 129 + 128) / 5
F1, F2, D, A = (10.0, 20.0), (30.0, 40.0), (57.0, 128.0), (57.0, 1.0)


def sweep(g1, g2):
    # G1: two fixed drivers and its load G2
    g1 = ((F1[0] + F2[0] + g2[0]) / 3, (F1[1] + F2[1] + g2[1]) / 3)
    # G2: driver G1, the input pad as a weak driver (a ten-millionth, no count), load D
    g2 = ((g1[0] + A[0] / 10000000.0 + D[0]) / 2, (g1[1] + A[1] / 10000000.0 + D[1]) / 2)
    return g1, g2


# pass 1: G1 sees F1 (F2 later in the sweep) and two unplaced neighbours at the
# centre * 100 / 78; G2 sees G1, the pad (never placed) and D (not yet)
g1 = ((10.0 + cx * 2 * 100 / 78) / 3, (20.0 + cy * 2 * 100 / 78) / 3)
g2 = ((g1[0] + cx * 2 * 100 / 78) / 3, (g1[1] + cy * 2 * 100 / 78) / 3)
print("centre", cx, cy)
print("start 1", g1, g2)
g1, g2 = sweep(g1, g2)
print("sweep 1", g1, g2)
# pass 2: everything but the pad is placed now
g1 = ((F1[0] + F2[0] + g2[0]) / 3, (F1[1] + F2[1] + g2[1]) / 3)
g2 = ((g1[0] + D[0] + cx * 1 * 100 / 78) / 3, (g1[1] + D[1] + cy * 1 * 100 / 78) / 3)
print("start 2", g1, g2)
g1, g2 = sweep(g1, g2)
print("sweep 2", g1, g2)


def man(p, q):
    return abs(p[0] - q[0]) + abs(p[1] - q[1])


print("net length %.17g" % (man(g1, F1) + man(g1, F2) + man(g2, g1) + man(g2, A) + man(D, g2)))
