"""The screen as the walk sees it: screenshots of the X root window (ImageMagick's import), text
read by OCR (tesseract) and a few pixel measures, and keys sent as X key events (xdotool)."""
import os
import re
import subprocess
import time


def run(*args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


class Screen:
    def __init__(self, out, width, height):
        self.out = out
        self.width = width
        self.height = height
        self.count = 0
        os.makedirs(out, exist_ok=True)

    def shot(self, name):
        """The whole screen to OUT/NN-name.png; returns the path."""
        self.count += 1
        path = os.path.join(self.out, '%02d-%s.png' % (self.count, name))
        for _ in range(3):
            if run('import', '-window', 'root', path).returncode == 0 and os.path.getsize(path) > 0:
                break
            time.sleep(0.3)
        return path

    def grab(self, path):
        """A scratch screenshot (not kept among the step pictures)."""
        run('import', '-window', 'root', path)
        return path

    def ocr(self, path, crop=None):
        """The text tesseract reads on the picture (or a part of it: (x, y, w, h) as fractions of the
        screen), gray and doubled in size: the skin's large text on gradients reads best so."""
        work = path + '.ocr.png'
        args = ['convert', path]
        if crop:
            x, y, w, h = crop
            args += ['-crop', '%dx%d+%d+%d' % (w * self.width, h * self.height, x * self.width, y * self.height),
                     '+repage']
        args += ['-colorspace', 'gray', '-resize', '200%', work]
        run(*args)
        env = dict(os.environ, OMP_THREAD_LIMIT='1')
        text = run('tesseract', work, '-', '--psm', '11', env=env).stdout
        os.remove(work)
        return ' '.join(line.strip() for line in text.splitlines() if line.strip())

    def ocr_ink(self, path, crop, ink):
        """The text of one colour in a part of the picture: 'white' keeps the pixels bright in all
        three channels (an OSD's white letters over a colourful picture, whose saturated colours
        are dark in one channel at least), 'dark' keeps those dark in all three (a box's black
        letters beside the skin's blue); the rest turns white, the text black, for tesseract."""
        x, y, w, h = crop
        args = ['convert', path, '-crop', '%dx%d+%d+%d' % (w * self.width, h * self.height, x * self.width,
                                                            y * self.height), '+repage', '-separate']
        if ink == 'white':
            # Low enough to keep the thin letters' smoothed edges ("Zwei" read "Zwel" at 75 %).
            args += ['-evaluate-sequence', 'min', '-threshold', '60%', '-negate']
        else:
            args += ['-evaluate-sequence', 'max', '-threshold', '45%']
        work = path + '.ink.png'
        run(*(args + ['-resize', '200%', '-bordercolor', 'white', '-border', '20', work]))
        env = dict(os.environ, OMP_THREAD_LIMIT='1')
        # One line (each crop holds one): read as sparse text, "Zwei" came out "Zwel" or "Carvexa".
        text = run('tesseract', work, '-', '--psm', '7', env=env).stdout
        os.remove(work)
        return ' '.join(line.strip() for line in text.splitlines() if line.strip())

    def wait_text(self, pattern, timeout, name, crop=None, interval=0.7, reads=None):
        """Screenshots until the text read matches `pattern` (a regular expression, case-blind) or
        `timeout` seconds pass; returns (matched, text, picture) of the last screenshot. `reads`, when
        given, are (crop, ink) reads of where the text is drawn: they alone are read each round (the
        whole screen takes seconds to read, longer than an OSD may stay), the whole screen then too
        on the last screenshot."""
        end = time.time() + timeout
        scratch = os.path.join(self.out, '.wait.png')
        text = ''
        while True:
            self.grab(scratch)
            parts = [self.ocr_ink(scratch, c, ink) for c, ink in reads or ()]
            last = time.time() > end
            if not reads or (last and not re.search(pattern, ' '.join(parts), re.I)):
                parts.insert(0, self.ocr(scratch, crop))
            text = ' '.join(parts)
            if re.search(pattern, text, re.I) or last:
                break
            time.sleep(0 if reads else interval)
        path = self.shot(name)
        os.replace(scratch, path)
        return re.search(pattern, text, re.I) is not None, text, path

    def region(self, box):
        """A geometry string for a box given as fractions of the screen."""
        x, y, w, h = box
        return '%dx%d+%d+%d' % (w * self.width, h * self.height, x * self.width, y * self.height)

    def difference(self, a, b, box=(0, 0, 1, 1)):
        """The mean difference (0 to 1) between two screenshots in a box."""
        geometry = self.region(box)
        r = run('compare', '-metric', 'MAE', '(', a, '-crop', geometry, '+repage', ')',
                '(', b, '-crop', geometry, '+repage', ')', 'null:')
        m = re.search(r'\(([0-9.eE+-]+)\)', r.stderr)
        return float(m.group(1)) if m else 1.0

    def spread(self, path, box=(0, 0, 1, 1)):
        """The standard deviation (0 to 1) of the gray levels in a box: near 0 for a blank area."""
        r = run('convert', path, '-crop', self.region(box), '+repage', '-colorspace', 'gray', '-format',
                '%[fx:standard_deviation]', 'info:')
        try:
            return float(r.stdout.strip())
        except ValueError:
            return 0.0

    def mean(self, path, box=(0, 0, 1, 1)):
        r = run('convert', path, '-crop', self.region(box), '+repage', '-colorspace', 'gray', '-format', '%[fx:mean]',
                'info:')
        try:
            return float(r.stdout.strip())
        except ValueError:
            return 0.0


def keys(*names, pause=0.4):
    """X key events to the focused window, one stroke at a time (the player pumps between them)."""
    for name in names:
        run('xdotool', 'key', name)
        time.sleep(pause)
