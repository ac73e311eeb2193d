#!/usr/bin/python3
"""Prints a JSON document as lines "path=value", the path's parts joined by "." (array items by their
index), so that a C++ test can look numbers up. An HTML report gives the data embedded in it."""
import json
import re
import sys


def walk(prefix, value, out):
    if isinstance(value, dict):
        for k, v in value.items():
            walk(prefix + [str(k)], v, out)
    elif isinstance(value, list):
        out.append(('.'.join(prefix + ['length']), str(len(value))))
        for i, v in enumerate(value):
            walk(prefix + [str(i)], v, out)
    else:
        out.append(('.'.join(prefix), 'null' if value is None else
                     (str(value).lower() if isinstance(value, bool) else
                      (repr(value) if isinstance(value, float) else str(value)))))


text = open(sys.argv[1], encoding='utf-8').read()
if sys.argv[1].endswith('.html'):
    found = re.search(r'<script type="application/json" id="report-data">(.*?)</script>', text, re.S)
    text = found.group(1)
lines = []
walk([], json.loads(text), lines)
sys.stdout.write(''.join(k + '=' + v.replace('\n', ' ') + '\n' for k, v in lines))
