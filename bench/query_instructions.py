#!/usr/bin/env python3
"""Instructions per row of every QueryBench case, counted by callgrind (repeatable on a busy machine).

    bench/query_instructions.py build-bench/bench/QueryBench [--jobs N] [--kinds Framework,Hand,Qt]

Each case runs its loop once under callgrind (the framework's one call includes filling the identity
map); the figure is the loop function's inclusive count divided by its calls and rows. The last
columns give the framework's count as a share of the hand-written loop's and of Qt SQL's.
"""
import argparse
import concurrent.futures
import re
import subprocess
import tempfile

LOOPS = {'Framework': ('runFramework(', 'runFramework('),
         'Hand': ('handCatalogue(', 'handPlaylist('),
         'Qt': ('qtCatalogue(', 'qtPlaylist(')}
# name, benchmark, argument, rows of one call
CASES = [('catalogue 800', 'Catalogue', 800, 267), ('catalogue 10 000', 'Catalogue', 30000, 10000),
         ('catalogue 100 000', 'Catalogue', 300000, 100000), ('playlist 1 000', 'Playlist', 1000, 1000),
         ('playlist 10 000', 'Playlist', 10000, 10000), ('playlist 100 000', 'Playlist', 100000, 100000)]


def per_row(bench, folder, kind, case):
    name, query, arg, rows = case
    out = f'{folder}/{query}{kind}-{arg}.out'
    subprocess.run(['valgrind', '--tool=callgrind', f'--callgrind-out-file={out}', bench,
                    f'--benchmark_filter=BM_{query}{kind}/{arg}$', '--benchmark_min_time=0.01'],
                   capture_output=True, check=True)
    tree = subprocess.run(['callgrind_annotate', '--threshold=100', '--tree=caller', '--inclusive=yes', out],
                          capture_output=True, text=True, check=True).stdout
    loop = LOOPS[kind][query == 'Playlist']
    calls = 0
    for line in tree.splitlines():
        if ' < ' in line:  # a caller of the function that follows, with its number of calls
            m = re.search(r'\((\d+)x\)', line)
            calls += int(m.group(1)) if m else 0
        elif ' *  ' in line and loop in line and calls:
            return int(line.split()[0].replace(',', '')) / calls / rows
        else:
            calls = 0
    raise SystemExit(f'no calls of {loop} in {out}')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('bench')
    parser.add_argument('--jobs', type=int, default=6)
    parser.add_argument('--kinds', default='Framework,Hand,Qt')
    args = parser.parse_args()
    kinds = args.kinds.split(',')
    with tempfile.TemporaryDirectory() as folder, concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = {(k, c[0]): pool.submit(per_row, args.bench, folder, k, c) for k in kinds for c in CASES}
        print(f'{"case":18}' + ''.join(f'{k:>11}' for k in kinds) +
              ('  framework/hand  framework/Qt' if len(kinds) == 3 else ''))
        for case in CASES:
            got = {k: jobs[(k, case[0])].result() for k in kinds}
            line = f'{case[0]:18}' + ''.join(f'{got[k]:11.0f}' for k in kinds)
            if len(kinds) == 3:
                line += f'  {got["Framework"] / got["Hand"]:14.2f}  {got["Framework"] / got["Qt"]:12.2f}'
            print(line, flush=True)


if __name__ == '__main__':
    main()
