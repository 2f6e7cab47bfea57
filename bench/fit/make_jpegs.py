"""Makes COUNT photo-like JPEGs of WIDTH x HEIGHT (quality 90) in FOLDER, as the convert
benchmark makes its photos."""
import os
import sys
from multiprocessing import Pool

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "convert"))
from make_photos import photo  # noqa: E402

from PIL import Image  # noqa: E402


def make(job):
    folder, width, height, i = job
    path = os.path.join(folder, "photo%02d.jpg" % i)
    if os.path.exists(path):
        return
    side = max(width, height)
    # Beyond 4000 pixels the picture is made at 4000 and enlarged, which keeps the making fast.
    base = photo(min(side, 4000), i)
    if side > 4000:
        base = base.resize((side, side), Image.BICUBIC)
    base.crop((0, 0, width, height)).save(path + ".part", format="JPEG", quality=90)
    os.rename(path + ".part", path)


def main():
    folder, count, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    os.makedirs(folder, exist_ok=True)
    with Pool() as pool:
        pool.map(make, [(folder, width, height, i) for i in range(count)])


if __name__ == "__main__":
    main()
