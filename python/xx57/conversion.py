"""The conversions of recorded codes to physical values, vectorised.

The same formulas as the program's (config/calfonc.cpp, records/record_format.cpp):
the user functions 1..8 (9 and above leave the value as it is) and the four
operations of a function channel. Coefficients are the binary32 values of the
record, taken as float64, and everything is computed in float64.
"""
import numpy as np

# |a - b| at or below this counts as equal (FLOAT_EGAL of the program).
_EQUAL = 1e-20

USER_FUNCTIONS = {
    0: "none",
    1: "line through two points",
    2: "a.x + b",
    3: "a.|x| + b",
    4: "a.x^2 + b.x + c",
    5: "a.ln(x) + b",
    6: "a.sqrt(|d.x + c|) + b",
    7: "a.exp(c.x) + b",
    8: "a/x + b",
}

OPERATIONS = {0: "a.x + c.y + b", 1: "a.(x - y) + b", 2: "a.x.y + b", 3: "a.x / y + b"}


def apply_user_function(code, coefficients, x):
    """User function `code` with coefficients (a, b, c, d) applied to the
    float64 array x."""
    a, b, c, d = (float(v) for v in coefficients)
    x = np.asarray(x, dtype=np.float64)
    with np.errstate(all="ignore"):
        if code == 1:
            s = 0.0 if abs(b - a) <= _EQUAL else (c - d) / (b - a)
            return s * x + (c - s * b)
        if code == 2:
            return a * x + b
        if code == 3:
            return a * np.fabs(x) + b
        if code == 4:
            return a * x * x + b * x + c
        if code == 5:
            return a * np.log(x) + b
        if code == 6:
            return a * np.sqrt(np.fabs(d * x + c)) + b
        if code == 7:
            return a * np.exp(c * x) + b
        if code == 8:
            near_zero = np.fabs(x) <= _EQUAL
            inv = 1.0 / np.where(near_zero, 1.0, x)
            return a * np.where(near_zero, 1e9, inv) + b
    return x


def function_channel(operation, coefficients, x, y):
    """A function channel from the physical values x and y of its sources."""
    a, b, c = (float(v) for v in coefficients[:3])
    with np.errstate(all="ignore"):
        if operation == 0:
            return a * x + c * y + b
        if operation == 1:
            return a * (x - y) + b
        if operation == 2:
            return a * (x * y) + b
        if operation == 3:
            return np.where(y == 0.0, np.nan, a * (x / np.where(y == 0.0, 1.0, y)) + b)
    return np.full(np.shape(x), np.nan)
