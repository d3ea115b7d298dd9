"""The walk's phases: what a viewer does, key by key, and what the screen must then say."""
import os
import re
import time
import unicodedata

from screen import keys, run

import walk as W

# Where the scan page lists the channels found (fractions of the screen).
SCAN_LIST = (0.40, 0.30, 0.30, 0.45)
# The scan page's percentage, white over the page's blue (at 1920x1080 the whole
# screen's read missed "100 %" for four minutes).
SCAN_PROGRESS = (0.745, 0.76, 0.15, 0.09)
# The main menu's selected item (fractions of the screen).
MENU_ITEM = (0.0, 0.25, 0.6, 0.55)
# The wizard's device box, its arrow button left out (just below it the description label
# names the inputs, "Terrestrial (DVB-T)", which a read of the box must not take in), and the
# header band's edge above it left out too (with it, the box's blue name read as nothing).
DEVICE_BOX = (0.34, 0.27, 0.52, 0.06)
# Just under the TV menu's device box: the page's blue while its list is closed, the list's
# grey and white rows while it is open (blue on white reads badly, so pixels tell).
TV_DEVICE_LIST = (0.36, 0.35, 0.3, 0.04)
TV_DEVICE_BOX = (0.33, 0.25, 0.6, 0.1)
# Where live TV's single picture (the sample's test card) stands still: its colour bars' upper part.
MULTIVIEW_STILL = (0.0, 0.05, 0.7, 0.35)
# The black beside live TV's 4:3 picture at the bottom right, where multi-view's first thumbnail lands.
MULTIVIEW_THUMB = (0.88, 0.7, 0.12, 0.28)
# Where that thumbnail covers the single picture where it stands still (the test card's circle
# above its rainbow bar): black while the other card starts, then that card's picture.
MULTIVIEW_TILE = (0.68, 0.71, 0.16, 0.06)
# The grid's two cells (the walk's two cards side by side), the middle of each picture.
MULTIVIEW_CELLS = ((0.03, 0.3, 0.44, 0.4), (0.53, 0.3, 0.44, 0.4))
# Where live TV shows its red record mark while it records.
RECORD_MARK = (0.0, 0.04, 0.1, 0.12)
# The sample DVD's title menu: its dark blue ground and its lit button's yellow, read inside the
# disc page's picture (the page's own header holds some of that blue).
DVD_MENU, DVD_LIGHT = '#102040', '#ffff00'
DISC_PICTURE = (0.36, 0.43, 0.53, 0.49)
# The clip the walk plays from the video library: a magenta ground a white square crosses, unlike
# live TV's test card, so a moving picture of that ground is the clip's.
CLIP_GROUND = '#c02890'
# The slideshow's pictures, each a ground of its own colour (red, green, blue).
SLIDES = ('#d03020', '#20a040', '#2040d0')
# The middle of the screen: inside the clip's and the picture's places on their playback pages.
MIDDLE = (0.3, 0.3, 0.4, 0.4)
# The analog board's TV entry in the TV menu's device box.
ANALOG_ENTRY = r'Analog ?TV'
# What the wizard's pages say (the focused button, blue on white, does not read).
WIZARD_PAGE = r'Next|Skip|set up|set-up|complete|Scan ?channels|Country'


def red_over_green(w, path, box):
    """How much red outweighs green in a box (0 to 1): a red mark over a gray or dark ground."""
    r = run('convert', path, '-crop', w.screen.region(box), '+repage', '-format', '%[fx:mean.r-mean.g]', 'info:')
    try:
        return float(r.stdout.strip())
    except ValueError:
        return 0.0


def plain(text):
    """Text as OCR can be held against it: no accents, lower case, single spaces."""
    text = unicodedata.normalize('NFKD', text)
    text = ''.join(c for c in text if not unicodedata.combining(c))
    return re.sub(r'\s+', ' ', text).strip().lower()


def reads(text, wanted):
    """Whether OCR's text holds the wanted words (OCR drops or adds spaces now and then)."""
    return plain(wanted).replace(' ', '') in plain(text).replace(' ', '')


def pattern_of(name):
    """A case-blind pattern for a name as OCR reads it (accents dropped by tesseract too)."""
    return r'\s*'.join(re.escape(word) for word in plain(name).split())


def cut_pattern_of(name, shortest=5):
    """A name cut to fit a narrow cell as OCR reads it: its first `shortest` letters or more, then
    the dots that end it ("Nachr..", "Spielf..")."""
    letters = plain(name)
    cuts = [letters[:n] for n in range(len(letters), shortest - 1, -1) if not letters[:n].endswith(' ')]
    return '(?:%s)(?:\\.{2,}|\u2026)' % '|'.join(r'\s*'.join(re.escape(word) for word in cut.split()) for cut in cuts)


def press_and_read(w, key_names, pattern, timeout, name, crop=None):
    keys(*key_names)
    return w.wait(pattern, timeout, name, crop)


def setup(w):
    """A fresh home: the first start asks for the set-up wizard; the wizard by keys sets up the
    built-in analog board and the DVB-T stick (region Germany), scanning both; then live TV."""
    names = w.service_names()
    if not w.start('first'):
        w.step('first-start', False, 'the player did not show its window', None)
        return
    ok, text, pic = w.wait(r'set-?up wizard now', 90, 'first-start')
    w.step('first-start', ok, 'the question "Run the set-up wizard now?" read', pic)
    keys(W.OK)  # Yes
    ok, text, pic = w.wait(r'Virtual ?(DVB-T|Analog ?TV)', 40, 'wizard-devices')
    w.step('wizard-devices', ok, 'the device page names the virtual cards', pic)
    # The DVB-T stick as the active device: the device box (Right from Next), the entry next to
    # the analog board's, above it or below (the box lists the devices in the cards' order).
    keys('Right', W.OK, pause=1.0)
    keys('Up', W.OK, pause=1.0)
    ok, text, pic = w.wait(r'Virtual ?DVB-?T', 5, 'wizard-active-device-up', DEVICE_BOX)
    if not ok:
        keys(W.OK, 'Down', W.OK, pause=1.0)
        ok, text, pic = w.wait(r'Virtual ?DVB-?T', 5, 'wizard-active-device', DEVICE_BOX)
    w.step('wizard-active-device', ok, 'the device box reads the DVB-T stick', pic)
    if ok:
        # The analog board, now in the list under the box, ticked: it is set up beside the stick.
        keys('Down', W.OK, pause=1.0)
    keys('Left', pause=0.6)
    tv = [n for pid, n in sorted(names.items()) if pid in (1, 2)]
    wizard(w, tv, 'dvbt' if ok else '')
    choose_dvbt(w, 'setup')
    live(w, names, 'setup')
    w.step('close', w.close(), 'Alt+F4 closes the player', w.close_picture)


def wizard(w, tv, first=''):
    """The wizard's pages as they come, each answered as a new user would: OK on each page, the
    region Germany for the DVB-T stick, each scan started and let run to its end. `first` names
    the active device, whose pages come first without a page naming it."""
    device, scanned, steps = first, set(), []
    text, pic = '', None
    keys(W.OK)
    for i in range(40):
        time.sleep(1.5)
        pic = w.screen.shot('wizard-%02d' % i)
        text = w.screen.ocr(pic)
        w.last_text = text
        m = re.search(r'set up now:?\s*(Corvexa Virtual [A-Za-z-]+)', text)
        if m:
            device = 'dvbt' if 'DVB' in m.group(1) else 'analog'
            steps.append('device ' + device)
            keys(W.OK)
        elif re.search(r'Country', text) and device == 'dvbt' and not re.search(r'Germany', text):
            keys('Right', W.OK, pause=0.8)
            keys(*(['Up'] * 15), pause=0.3)
            keys(W.OK, pause=1.0)
            ok, text, pic = w.wait(r'Germany', 10, 'wizard-germany')
            w.step('wizard-region', ok, 'the country box reads Germany', pic)
            keys('Left', 'Down', W.OK)
            steps.append('region')
        elif re.search(r'Scan ?channels', text) and device not in scanned:
            keys(W.OK)
            ok, text, pic = w.wait(r'100 ?%', 240, 'scan-%s' % device, reads=((SCAN_PROGRESS, 'white'),))
            scanned.add(device)
            steps.append('scan ' + device)
            if device == 'dvbt':
                listed = w.screen.ocr(pic, SCAN_LIST)
                found = [n for n in tv if reads(listed, n)]
                w.step('scan', ok and found == tv, 'the scan ends listing %s (read: "%s")' % (tv, listed), pic)
            else:
                w.step('scan-analog', ok, 'the analog scan reached 100 %', pic)
            keys(W.OK)
        elif re.search(r'no channel plan', text):
            steps.append('no plan')
            keys('Right', W.OK)
        elif 'bars' not in steps and re.search(r'Back', text, re.I) and re.search(r'Skip', text, re.I):
            # A page with its buttons at its foot: one clicked with the bars up.
            steps.append('bars')
            if not bars_click(w, pic, r'Next|Weiter'):
                keys(W.OK)
        elif re.search(WIZARD_PAGE, text) or not re.search(r'[A-Za-z]{3}', text):
            keys(W.OK)
        else:
            break
    w.step('wizard-end', not re.search(WIZARD_PAGE, text) and scanned == {'dvbt', 'analog'},
           'the wizard ends after %s (read: "%s")' % (', '.join(steps), text), pic)


# The page's foot, where the function bar shows over it.
PAGE_FOOT = (0.0, 0.78, 1.0, 0.22)


def words(w, path, box):
    """Tesseract's words whose middle lies in a box of a screenshot, each (text, x, y) on the
    screen. The whole screen is read, gray and doubled as the walk's other reads, as one block
    and as scattered words: the bar's row of icons under the page's buttons reads as one long
    word to the one and hides them from the other now and then."""
    work = path[:-4] + '-words.png'
    run('convert', path, '-colorspace', 'gray', '-resize', '200%', work)
    found = []
    for psm in ('6', '11'):
        for line in run('tesseract', work, 'stdout', '--psm', psm, 'tsv').stdout.splitlines()[1:]:
            cells = line.split('\t')
            if len(cells) != 12 or not cells[11].strip():
                continue
            left, top, width, height = (int(v) for v in cells[6:10])
            x, y = (left + width // 2) // 2, (top + height // 2) // 2
            if box[0] * w.width <= x < (box[0] + box[2]) * w.width and box[1] * w.height <= y < (box[1] + box[3]) * w.height:
                found.append((cells[11].strip(), x, y))
    os.remove(work)
    return found


def bars_click(w, before, button):
    """The pointer moved over the window brings the title and function bars; the page's own
    button at its foot (`button`, a pattern) still reads through them, and a click on it is the
    page's: the page changes. Steps "bars-foot" and "bars-click"; whether the click was made."""
    run('xdotool', 'mousemove', str(w.width // 2), str(w.height // 2))
    time.sleep(0.3)
    run('xdotool', 'mousemove', str(w.width // 2 + 20), str(w.height // 2 + 10))
    time.sleep(1.2)
    shown = w.screen.shot('bars-over-foot')
    # The bars came: the foot changed where the page has no button (its left end).
    bars = w.screen.difference(before, shown, (0.0, 0.9, 0.25, 0.1)) > 0.05
    read = words(w, shown, PAGE_FOOT)
    w.last_text = ' '.join(t for t, _, _ in read)
    page = [(t, x, y) for t, x, y in read if re.search(r'Back|Skip|Next|Zur|Weiter|Ubersp', t, re.I)]
    w.step('bars-foot', bars and bool(page),
           'with the bars up (%s) the page\'s buttons read at its foot: %s' % ('shown' if bars else 'not shown', page),
           shown)
    # `button` where it reads; the focused Next, blue on white, reads badly: then the button
    # right of Skip (a page's foot buttons stand 270 of its 1280 design units apart).
    seen = [(x, y) for t, x, y in page if re.search(button, t, re.I)]
    seen += [(x + int(0.211 * w.width), y) for t, x, y in page if re.search(r'Skip|Ubersp', t, re.I)]
    if not seen:
        run('xdotool', 'mousemove', str(w.width - 1), str(w.height - 1))
        return False
    x, y = seen[0]
    run('xdotool', 'mousemove', str(x), str(y), 'click', '1')
    time.sleep(2.0)
    after = w.screen.shot('bars-click')
    changed = w.screen.difference(shown, after, (0.2, 0.25, 0.6, 0.5))
    w.step('bars-click', changed > 0.02, 'a click on it there turns the page (change %.4f)' % changed, after)
    # The pointer out of the way of what follows (the main menu selects by hover).
    run('xdotool', 'mousemove', str(w.width - 1), str(w.height - 1))
    return True


def list_open(w, picture):
    """Whether the TV menu's device list is open on the screenshot."""
    return w.screen.mean(picture, TV_DEVICE_LIST) > 0.6


def box_reads_dvbt(w, name, wanted=r'Terrestrial|DVB-?T'):
    """Left takes the focus from the TV menu's device box to its buttons (the box's text turns
    from blue, which OCR misses, to black); then whether the box names the DVB-T stick (or what
    `wanted` says) with its list closed, the text read and the picture."""
    keys('Left', pause=0.8)
    end = time.time() + 5
    while True:
        pic = w.screen.shot(name)
        # The whole screen reads best at one size, the box alone at another; its black letters
        # alone (the skin's blue left out) at both.
        text = ' '.join(w.screen.read([(pic, None, None), (pic, TV_DEVICE_BOX, None), (pic, TV_DEVICE_BOX, 'dark')]))
        w.last_text = text
        ok = re.search(wanted, text) is not None
        if ok or time.time() > end:
            return ok and not list_open(w, pic), text, pic
        time.sleep(0.7)


def choose_dvbt(w, tag):
    """The TV menu's device box (it has the focus on entry) set to the DVB-T stick: its first
    entry when the wizard made it the active device, else its last (first tried as the box says)."""
    # The TV menu afresh from the main menu.
    keys(W.MAIN_MENU, pause=2)
    keys(W.MY_TV)
    ok, text, pic = w.wait(r'Device ?\d|Terrestrial|Analog', 10, '%s-tv-menu' % tag)
    w.step('no-stale-overlay', not re.search(r'Stereo|SAP', text),
           'no audio-mode box of live TV left over the TV menu', pic)
    ok, text, pic = box_reads_dvbt(w, '%s-device-box' % tag)
    chose, quiet, said = False, True, None
    # The active device's entries come first: with the analog board's there, the stick's is last.
    order = ('Down', 'Up') if re.search(r'Device ?1\W+(Analog|Composite|S-?Video)', text) else ('Up', 'Down')
    for direction in order:
        if ok:
            break
        chose = True
        # Right gives the box the focus back; OK opens its list, the keys go to an end, OK takes it.
        keys('Right', pause=0.8)
        keys(W.OK, pause=1.5)
        w.screen.shot('%s-device-list-%s' % (tag, direction.lower()))
        keys(*([direction] * 6), pause=0.5)
        keys(W.OK, pause=3)
        pic = w.screen.shot('%s-dvbt-chosen-%s' % (tag, direction.lower()))
        text = w.screen.ocr(pic)
        w.last_text = text
        if re.search(r'could not', text):
            quiet, said = False, pic
            keys(W.OK, pause=2)
        ok, text, pic = box_reads_dvbt(w, '%s-dvbt-%s' % (tag, direction.lower()))
    if chose:
        w.step('choose-dvbt-quiet', quiet, 'choosing the DVB-T stick raises no error box', said or pic)
    w.step('choose-dvbt', ok, 'the TV menu\'s device box reads "Terrestrial (DVB-T)", its list closed', pic)
    if not ok:
        w.blocked = 'choose-dvbt'
    return ok


def choose_analog(w, tag):
    """The TV menu's device box set to the analog board's TV input: its list's entries taken one
    by one from the top until the box reads it (the entries' order is the cards' and inputs')."""
    keys(W.MAIN_MENU, pause=2)
    keys(W.MY_TV)
    ok, text, pic = w.wait(r'Device ?\d|Terrestrial|Analog', 10, '%s-tv-menu' % tag)
    ok, text, pic = box_reads_dvbt(w, '%s-device-box' % tag, ANALOG_ENTRY)
    for row in range(5):
        if ok:
            break
        keys('Right', pause=0.8)
        keys(W.OK, pause=1.5)
        keys(*(['Up'] * 6 + ['Down'] * row), pause=0.4)
        keys(W.OK, pause=3)
        text = w.screen.ocr(w.screen.shot('%s-analog-chosen-%d' % (tag, row)))
        if re.search(r'could not', text):
            keys(W.OK, pause=2)
        ok, text, pic = box_reads_dvbt(w, '%s-analog-%d' % (tag, row), ANALOG_ENTRY)
    w.step('choose-analog', ok, 'the TV menu\'s device box reads "Analog TV", its list closed', pic)
    return ok


def moves(w, name, timeout=20):
    """Screenshots a second apart until the picture moves or `timeout` seconds pass: a picture that
    starts late is waited for, not slept for. It moves when each of three shots in a row differs
    from the one before (a page that gives way to the picture changes the box once); the last
    pair's difference and pictures."""
    end = time.time() + timeout
    a = w.screen.shot(name + '-a')
    moved, pairs = [], []
    while True:
        # The sample multiplex loops every 6.08 s and its card changes once a second: under load a
        # screenshot takes about as long as the loop, and two shots a loop apart match as a frozen
        # picture's do. Pauses of changing length keep two gaps in a row from both being a loop.
        time.sleep(1.0 + 1.3 * (len(pairs) % 2))
        b = w.screen.shot(name + '-b')
        diff = w.screen.difference(a, b, W.VIDEO_BOX)
        pairs.append(diff)
        moved = moved[-1:] + [diff > 0.002]
        # Three pairs at least: under load a screenshot took seconds.
        if moved == [True, True] or (time.time() > end and len(pairs) >= 3):
            return diff, a, b
        os.remove(a)
        a = b


def live(w, names, tag):
    """Live TV by its key: a moving picture and the playing service's name as ffprobe has it."""
    keys(W.LIVE)
    diff, a, b = moves(w, 'live-%s' % tag)
    w.step('live-picture', diff > 0.002, 'the picture moves (mean difference %.4f)' % diff, b)
    w.listen('live-sound', b)
    keys(W.INFO)
    wanted = '|'.join(pattern_of(n) for n in names.values())
    ok, text, pic = w.wait(wanted, 6, 'live-%s-name' % tag, reads=W.CHANNEL_READS)
    shown = [n for n in names.values() if reads(text, n)]
    w.step('live-name', ok and shown[:1] == [names.get(1)],
           'the service name read (%s) is ffprobe\'s "%s" (read: "%s")' % (shown, names.get(1), text), pic)
    w.channel = shown[0] if shown else None
    return w.channel


def zap(w, names, key_names, tag, want=None):
    """A channel change by keys: the name read changes (to `want` when given) and the picture
    after it is a live one, not the last picture of the channel before."""
    before = w.screen.shot('%s-before' % tag)
    # The channel display may have gone by now: the name the step before read stands for it.
    read_before = ' '.join(w.screen.read([(before, c, ink) for c, ink in W.CHANNEL_READS]))
    shown_before = [n for n in names.values() if reads(read_before, n)] or [n for n in [w.channel] if n]
    keys(*key_names)
    others = [n for n in names.values() if n not in shown_before[:1]] if want is None else [want]
    ok, text, pic = w.wait('|'.join(pattern_of(n) for n in others), 8, '%s-name' % tag, reads=W.CHANNEL_READS)
    shown = [n for n in others if reads(text, n)]
    w.channel = shown[0] if ok and shown else None
    w.step('%s-name' % tag, ok, 'the name read changes from %s to %s' % (shown_before, shown), pic)
    time.sleep(2)
    # A picture that starts late under load is waited for; a frozen one never moves.
    diff, a, b = moves(w, '%s-picture' % tag)
    # Both services carry the same test card, which repeats itself every few seconds: a shot
    # may match the one before by chance, never two shots a second apart (a frozen picture does).
    changed = max(w.screen.difference(before, shot, W.VIDEO_BOX) for shot in (a, b))
    w.step('%s-picture' % tag, diff > 0.002 and changed > 0.002,
           'the new picture moves (%.4f) and differs from the one before (%.4f)' % (diff, changed), b)
    w.listen('%s-sound' % tag, b)


def watch(w):
    """Zapping, the guide, teletext, pause, multi-view, a recording."""
    names = w.service_names()
    tv = {pid: n for pid, n in names.items() if pid in (1, 2)}
    titles = w.eit_titles()
    if not w.start('watch'):
        w.step('start', False, 'the player did not show its window', None)
        return
    ok, text, pic = w.wait(r'set-?up wizard now', 20, 'second-start')
    w.step('no-second-question', not ok, 'the set-up question stays away after the wizard', pic)
    if ok:
        keys('Right', W.OK)
    choose_dvbt(w, 'watch')
    live(w, tv, 'watch')
    zap(w, tv, [W.CH_UP], 'channel-up')
    zap(w, tv, [W.CH_DOWN], 'channel-down')
    zap(w, tv, ['6'], 'digit-6', tv[2])
    zap(w, tv, ['5'], 'digit-5', tv[1])
    # The guide: its grid shows the multiplex's events by their EIT titles, cut to fit where the
    # cells are narrow (in the hour before midnight the grid holds the day's last half hour).
    keys(W.GUIDE)
    grid, text, pic = w.wait('|'.join([pattern_of(t) for t in titles] + [cut_pattern_of(t) for t in titles]), 15, 'guide')
    seen = [t for t in titles if reads(text, t) or re.search(cut_pattern_of(t), text, re.I)]
    # The first event's own page gives its whole title (and its description under it): Right to
    # the day box, Down into the grid, Down to its first event, OK.
    keys('Right', 'Down', 'Down', W.OK)
    opened, text, event_pic = w.wait(r'Description', 10, 'guide-event')
    named = [t for t in titles if reads(text, t)]
    event = opened and bool(named)
    # In the last minutes of the day the grid's cells are too narrow to read even cut; its
    # event's page still names the event.
    w.step('guide', grid or event, 'an EIT title (%s) read in the guide: %s, on its event page: %s' % (
        ', '.join(titles), seen, named), pic if grid else event_pic)
    w.step('guide-event', event, "the guide's first event opens by keys and its page names it: %s" % named, event_pic)
    keys(W.LIVE)
    moves(w, 'guide-live')
    # Teletext page 100 of Corvexa Eins.
    keys(W.TELETEXT)
    ok, text, pic = w.wait(r'Videotext|Seite 100|101 Nachrichten|123 Wetter', 12, 'teletext')
    w.step('teletext', ok, 'teletext page 100 read', pic)
    keys(W.BACK)
    keys(W.LIVE)
    moves(w, 'teletext-live')
    # Pause: the paused picture stays on screen, still; Play moves it again.
    keys(W.PAUSE)
    time.sleep(2)
    diff, a, b = w.moving('pause')
    spread = w.screen.spread(b, W.VIDEO_BOX)
    w.step('pause', diff < 0.002 and spread > 0.05,
           'the paused picture stays, still (difference %.4f, spread %.3f)' % (diff, spread), b)
    w.silent('pause-sound', b)
    keys(W.PLAY)
    diff, a, b = moves(w, 'resume', 10)
    w.step('resume', diff > 0.002, 'Play moves the picture again (difference %.4f)' % diff, b)
    w.listen('resume-sound', b)
    multiview(w)
    # A recording of 10 s, found in the recordings list and played.
    keys(W.LIVE)
    time.sleep(2)
    keys(W.RECORD)
    time.sleep(5)
    pic = w.screen.shot('recording')
    time.sleep(5)
    keys(W.STOP)
    time.sleep(2)
    keys(W.RECORDED_TV)
    wanted = '|'.join([pattern_of(n) for n in tv.values()] + [pattern_of(t) for t in titles])
    ok, text, pic = w.wait(wanted, 15, 'recordings')
    w.step('recordings-list', ok, 'the recording is listed with its title', pic)
    # OK opens the recording's details, whose Play button OK presses. Each page is let settle
    # first: on a loaded machine an OK sent as the list is drawn opened the details without a
    # focused button, where the second OK was lost.
    time.sleep(1.5)
    keys(W.OK)
    w.wait(r'Status|Repeats|Length', 10, 'recording-details')
    time.sleep(1.5)
    keys(W.OK)
    diff, a, b = moves(w, 'recording-play')
    w.step('recording-play', diff > 0.002, 'the recording plays (difference %.4f)' % diff, b)
    w.listen('recording-sound', b)
    keys(W.STOP)
    w.step('close', w.close(), 'Alt+F4 closes the player', w.close_picture)


def multiview(w):
    """Multi-view by its key, each press within a second: on (the current picture on the whole
    page, the other cards' pictures as thumbnails over it from the bottom-right corner up), the
    grid, off. The single picture moves by itself (the test card's counter and rainbow bar): the
    screen is compared where that picture stands still, the black beside it at the bottom right
    (where the first thumbnail lands) and its colour bars' upper part (which the grid's tiles
    cover)."""
    before = w.screen.shot('multiview-before')
    keys(W.MULTIVIEW, pause=0)
    time.sleep(1.0)
    on = w.screen.shot('multiview-on')
    # The thumbnail's place changed (its tile black until the other card's picture comes; the
    # page's frame shrinks the picture a little, a change of about 0.05 there), the single picture
    # kept elsewhere (another card's picture over the whole window changes that place too; the
    # frame's change is about 0.02 there).
    changed, kept = (w.screen.difference(before, on, box) for box in (MULTIVIEW_TILE, MULTIVIEW_STILL))
    w.step('multiview-on', changed > 0.2 and kept < 0.1,
           'within 1 s a thumbnail shows over the picture, which stays (change %.4f, elsewhere %.4f)' % (changed, kept),
           on)
    # A late multi-view is waited for, and its start let end (a key pressed meanwhile waits for
    # it), so that the grid is timed on its own.
    if changed <= 0.2 or kept >= 0.1:
        end = time.time() + 15
        while (changed <= 0.2 or kept >= 0.1) and time.time() < end:
            time.sleep(0.5)
            on = w.screen.shot('multiview-late')
            changed, kept = (w.screen.difference(before, on, box) for box in (MULTIVIEW_TILE, MULTIVIEW_STILL))
        time.sleep(5)
    keys(W.MULTIVIEW, pause=0)
    time.sleep(1.0)
    grid = w.screen.shot('multiview-grid')
    tiled = w.screen.difference(before, grid, MULTIVIEW_STILL)
    w.step('multiview-grid', tiled > 0.03, 'within 1 s the pictures lie in a grid (change %.4f)' % tiled, grid)
    # Each card's tile plays on in its cell (a tile that stays black, or keeps the picture it had
    # when the grid came, changes nothing there): the two cells' middles, inside their frames.
    time.sleep(1.0)
    later = w.screen.shot('multiview-grid-live')
    tiles = [w.screen.difference(grid, later, box) for box in MULTIVIEW_CELLS]
    w.step('multiview-grid-live', min(tiles) > 0.002,
           'every tile of the grid plays (change %s)' % ', '.join('%.4f' % t for t in tiles), later)
    keys(W.MULTIVIEW, pause=0)
    time.sleep(1.0)
    off = w.screen.shot('multiview-off')
    back = max(w.screen.difference(before, off, box) for box in (MULTIVIEW_STILL, MULTIVIEW_THUMB))
    if not w.step('multiview-off', back < 0.015, 'within 1 s the single picture is back, alone (left %.4f)' % back, off):
        # The tiles stay over what follows (the recording's details open without a focused button).
        w.blocked = 'multiview-off'


def menu_item(w, pattern, tag, steps=8):
    """The main menu by its key, then Right until the selected item reads `pattern`; OK opens it."""
    keys(W.MAIN_MENU)
    time.sleep(2)
    text, pic = '', None
    for i in range(steps):
        pic = w.screen.shot('%s-menu-%d' % (tag, i))
        text = w.screen.ocr(pic, MENU_ITEM)
        if re.search(pattern, text, re.I):
            keys(W.OK)
            return True, pic
        keys('Right', pause=1.0)
    w.last_text = text
    return False, pic


def page(w, key_names, pattern, tag, timeout=15):
    keys(*key_names)
    ok, text, pic = w.wait(pattern, timeout, tag)
    return ok, pic


# The aspect key's modes in the order it steps through them, each as its display says it and as
# OCR reads that.
# Where the aspect display draws, above the time-shift slider's white time label (which, kept
# as white ink, hides the line from OCR in the channel display's wider crop).
ASPECT_BAND = (0.30, 0.73, 0.65, 0.105)
# In the key's order. (OCR reads the thin 9 of "16:9" as 3 now and then, Original as Oriainal.)
ASPECTS = (('Fit to screen', r'F[il1]t\s*to'), ('4:3', r'(?<![\d:])4\s*[:;.,]?\s*3(?![\d:])'),
           ('16:9', r'16\s*[:;.,]?\s*[93]'), ('Original', r'Ori[gaq]'))


def glimpse(w, key_names, pattern, tag, crops, ink='white', span=8.0):
    """Keys, then screenshots taken without a pause and read in turn until one matches `pattern` in
    one of `crops` (its `ink` alone) or `span` seconds pass: a display that shows for a few seconds
    is caught however long a read takes, and one that comes late under load is waited for.
    (matched, text, picture)."""
    keys(*key_names)
    ok, text, picture = w.screen.wait_text(pattern, span, tag, reads=[(crop, ink) for crop in crops])
    w.last_text = text
    return ok, text, picture


def aspect_step(w, tag):
    """The aspect key once: the mode its display names (None when none or several read)."""
    ok, text, pic = glimpse(w, [W.ASPECT], '|'.join(p for _, p in ASPECTS), tag, (W.OSD_NAME, ASPECT_BAND))
    shown = [name for name, p in ASPECTS if re.search(p, text, re.I)]
    return (shown[0] if len(shown) == 1 else None), pic


def started(w, tag):
    """The window's first page (the main menu) drawn, then a moment for the start to settle; a start
    that shows something else (an error box) is a step's failure of its own."""
    # Read where the menu draws its selected item and banner: the whole screen, its big
    # decorations included, read as nothing at 1920x1080 (and "Corvexa TV" as "Corvexa ITV").
    ok, text, pic = w.wait(r'Corvexa|Discs|Music|Video|Pictures', 40, '%s-menu' % tag, MENU_ITEM)
    ok = ok and not re.search(r'fail|error', text, re.I)
    w.step('%s-start' % tag, ok, 'the main menu shows after the start (read: "%s")' % text[:80], pic)
    time.sleep(3)
    return ok


def share(w, path, colour, fuzz, box=(0, 0, 1, 1)):
    """The share (0 to 1) of a box's pixels within `fuzz` of `colour`."""
    r = run('convert', path, '-crop', w.screen.region(box), '+repage', '-fuzz', fuzz, '-fill', '#fe00fe', '-opaque',
            colour, '-fuzz', '0', '-fill', 'black', '+opaque', '#fe00fe', '-fill', 'white', '-opaque', '#fe00fe',
            '-colorspace', 'gray', '-format', '%[fx:mean]', 'info:')
    try:
        return float(r.stdout.strip())
    except ValueError:
        return 0.0


def disc(w):
    """The disc page from the main menu; its source box opened, the sample DVD read among its
    drives and chosen; the disc's title menu plays (its dark blue ground and yellow light)."""
    # The item's label "Discs" is drawn cut at its foot by the panel under it: read as "Diccc",
    # "Diecs" or "Nicee"; a misread item is met again on the second round. (An item taken wrongly
    # opens another page, which the step below does not pass.)
    ok, pic = menu_item(w, r'[DN]i[sce][cse]|DVD', 'disc', steps=13)
    text = ''
    if ok:
        ok, text, pic = w.wait(r'DVD ?drive|Disc', 12, 'disc')
    if ok:
        # Right, Right reach the source box from wherever the focus is; OK opens its list.
        keys('Right', 'Right', W.OK, pause=0.8)
        # The drive's name as the list offers it, not the page's title "DVD drive".
        ok, text, pic = w.wait(r'Sample ?DVD', 12, 'disc-sources')
    w.step('disc-page', ok, 'the disc page\'s source box lists the sample DVD (read: "%s")' % text, pic)
    if not ok:
        return
    # The open list lights its first entry, the sample DVD, before any choice: OK chooses it.
    keys(W.OK, pause=0.8)
    end = time.time() + 30
    while True:
        pic = w.screen.shot('disc-play')
        ground, light = share(w, pic, DVD_MENU, '8%', DISC_PICTURE), share(w, pic, DVD_LIGHT, '22%', DISC_PICTURE)
        # The menu fills two thirds of the place at either size, its light's frame a few thousandths.
        if (ground > 0.3 and light > 0.001) or time.time() > end:
            break
        os.remove(pic)
        time.sleep(0.5)
    w.step('disc-play', ground > 0.3 and light > 0.001,
           'the sample DVD\'s title menu plays (its ground %.3f, its light %.4f of the picture)' % (ground, light), pic)


def media(w):
    """The clip and the pictures the media steps play, made afresh in the home's Videos and Pictures
    folders (the video and picture libraries' folders by default); whether both were made."""
    videos, pictures = (os.path.join(w.home, name) for name in ('Videos', 'Pictures'))
    made = True
    for folder in (videos, pictures):
        os.makedirs(folder, exist_ok=True)
    # Made anew, not rewritten: the library orders by a file's birth, which a rewrite keeps (an
    # earlier walk's clip came after the recordings made since).
    for old in [os.path.join(videos, 'walk_clip.mp4')] + [os.path.join(pictures, 'slide_%d.jpg' % (i + 1))
                                                          for i in range(len(SLIDES))]:
        if os.path.exists(old):
            os.remove(old)
    graph = ('color=c=0x%s:s=640x360:r=25:d=90[ground];color=c=white:s=96x96:r=25[square];'
             '[ground][square]overlay=x=\'mod(t*160,544)\':y=132:shortest=1' % CLIP_GROUND[1:])
    made &= run('ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', graph, '-f', 'lavfi', '-i', 'sine', '-t', '90',
                '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '25', '-pix_fmt', 'yuv420p', '-c:a', 'aac',
                os.path.join(videos, 'walk_clip.mp4')).returncode == 0
    for i, colour in enumerate(SLIDES):
        made &= run('convert', '-size', '800x600', 'xc:' + colour, '-quality', '95',
                    os.path.join(pictures, 'slide_%d.jpg' % (i + 1))).returncode == 0
    return made


def clip(w):
    """The video library by the remote's key; Right takes the focus to its first file (the newest:
    the walk's clip), OK plays it: the clip's ground fills the middle of the screen and its square moves
    (three screenshots in a row showing the ground, each differing from the one before)."""
    ok, pic = page(w, [W.VIDEOS], r'Video', 'videos')
    w.step('video-page', ok, 'the video library opens (its title read)', pic)
    if not ok:
        return
    # The list is let fill first (its pictures come from a worker).
    time.sleep(2)
    keys('Right', pause=1.0)
    keys(W.OK)
    end = time.time() + 40
    shots = []
    while True:
        b = w.screen.shot('clip-play')
        ground = share(w, b, CLIP_GROUND, '8%', MIDDLE)
        diff = w.screen.difference(shots[-1][0], b) if shots else 0.0
        shots = shots[-2:] + [(b, ground, diff)]
        playing = len(shots) == 3 and all(g > 0.3 for _, g, _ in shots) and all(d > 0.002 for _, _, d in shots[1:])
        if playing or time.time() > end:
            break
        if len(shots) == 3:
            os.remove(shots.pop(0)[0])
        time.sleep(1.0)
    w.step('clip-play', playing, 'the clip plays: its ground fills the middle (%s) and moves (%s)' % (
        ', '.join('%.3f' % g for _, g, _ in shots), ', '.join('%.4f' % d for _, _, d in shots[1:])), b)
    w.listen('clip-sound', b)
    keys(W.STOP, pause=1.5)


def slide_shown(w, picture):
    """The index of the slide whose ground fills the middle of the screenshot, else None."""
    for i, colour in enumerate(SLIDES):
        if share(w, picture, colour, '10%', MIDDLE) > 0.5:
            return i
    return None


def slideshow(w):
    """The picture library by the remote's key; Right takes the focus to its first picture, OK shows
    it on the slideshow page, paused; Play starts the show: the slide in the middle of the screen
    changes by itself, twice at least."""
    ok, pic = page(w, [W.PICTURES], r'Picture|Photo', 'pictures')
    w.step('pictures-page', ok, 'the picture page opens (its title read)', pic)
    if not ok:
        return
    time.sleep(2)
    keys('Right', pause=1.0)
    keys(W.OK)
    end = time.time() + 20
    while True:
        pic = w.screen.shot('slideshow-open')
        first = slide_shown(w, pic)
        if first is not None or time.time() > end:
            break
        os.remove(pic)
        time.sleep(0.5)
    w.step('slideshow-open', first is not None, 'OK on a picture shows it on the slideshow page (slide %s)' % first, pic)
    if first is None:
        return
    keys(W.PLAY)
    # The slides shown after Play, each once in a row: Play steps to the next at once, the show's
    # own timer (3 s a slide) steps on.
    seen, end, kept = [first], time.time() + 30, True
    while len(seen) < 3 and time.time() < end:
        time.sleep(0.5)
        if not kept:
            os.remove(pic)
        pic = w.screen.shot('slideshow-play')
        shown = slide_shown(w, pic)
        kept = shown is not None and shown != seen[-1]
        if kept:
            seen.append(shown)
    w.step('slideshow-play', len(seen) >= 3, 'Play runs the slideshow: the slides shown in turn %s' % seen, pic)
    keys(W.STOP, pause=1.5)


def clock_pattern(start, spread=(-3, 25)):
    """The local times H:MM:SS from `start` over `spread` seconds, as one pattern: on the 24-hour
    or the 12-hour clock, the hour with or without its leading zero (the list says "9:49:44 AM")."""
    stamps = set()
    for d in range(spread[0], spread[1] + 1):
        moment = time.localtime(start + d)
        for hour in ('%H', '%I'):
            stamp = time.strftime(hour + ':%M:%S', moment)
            stamps.add(stamp[1:] if stamp.startswith('0') else stamp)
    return '|'.join(r'(?<!\d)0?' + re.escape(t) for t in sorted(stamps))


# The guide's grid, its two services' rows, where a planned event's red record mark shows.
GUIDE_GRID = (0.34, 0.46, 0.63, 0.14)
GUIDE_MARK = '#dc2828'
# The sample maker starts each service's second event this long after the multiplex's clock.
SECOND_EVENT = 1200


def reddest_mark(w, tag, until):
    """Screenshots until the red record mark shows or `until` passes (the mark may show a few
    seconds only): the reddest of them kept, with its redness."""
    redness, pic = -1.0, None
    while time.time() < until and redness <= 0.05:
        shot = w.screen.shot(tag)
        red = red_over_green(w, shot, RECORD_MARK)
        if red > redness:
            if pic:
                os.remove(pic)
            redness, pic = red, shot
        else:
            os.remove(shot)
        time.sleep(0.5)
    return redness, pic


def near_multiplex(w):
    """The DVB-T multiplex made afresh with its clock at the present (a clock within the hour plays
    as made, not moved to now), so that its services' second events start at the first whole
    minute at least 95 s ahead (time for the start, the device and the guide under load): one
    recorded from the guide falls due within the phase. (Its folder, that start), or (None, None)
    when the sample maker failed."""
    due = (int(time.time()) + 95 + 59) // 60 * 60
    folder = os.path.join(w.run_dir, 'near')
    maker = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'make_sample_muxes.py')
    sections = os.path.join(os.path.dirname(w.a.psidump), 'si_sections')
    made = run('python3', maker, '--si-sections', sections, '--out', folder, '--only', 'dvbt-474000.ts', '--start',
               str(due - SECOND_EVENT))
    if made.returncode != 0 or not os.path.exists(os.path.join(folder, 'dvbt-474000.ts')):
        print('     the near multiplex was not made: %s' % made.stderr[-300:], flush=True)
        return None, None
    return folder, due


def minute_pattern(moment):
    """The local time H:MM of `moment` on the 24-hour or the 12-hour clock, as one pattern."""
    t = time.localtime(moment)
    stamps = {time.strftime('%H:%M', t), time.strftime('%I:%M', t)}
    return '|'.join(r'(?<!\d)0?' + re.escape(s[1:] if s.startswith('0') else s) + r'(?!\d)' for s in sorted(stamps))


def guide_schedule(w, tv, titles, due):
    """Record from the guide: the event after the one on now, the one starting at `due`, opened by
    keys, Record and OK on it; its page then says "Recording planned" and the grid marks it in red.
    The service named on the event's page, or None when the schedule was not set."""
    keys(W.GUIDE)
    ok, text, before = w.wait('|'.join(pattern_of(t) for t in titles), 15, 'scheduled-guide')
    # Right to the day box, Down into the grid (its first key chooses the event on now, also one
    # begun before midnight), Down to the second row's event on now, Right to the one after it.
    keys('Right', 'Down', 'Down', 'Right', pause=0.8)
    keys(W.OK)
    ok, text, pic = w.wait(minute_pattern(due), 10, 'scheduled-event')
    named = [n for n in tv.values() if reads(text, n)]
    w.step('scheduled-event', ok and bool(named), 'the guide\'s event starting at %s opens by keys, on %s' % (
        time.strftime('%H:%M', time.localtime(due)), named), pic)
    if not ok or not named:
        return None
    keys(W.OK)  # Record: the new schedule's form, filled from the event
    w.wait(r'Device|Kind|Once', 10, 'scheduled-form')
    time.sleep(1.0)
    keys(W.OK)
    ok, text, pic = w.wait(r'Recording ?planned|start was|overlaps|Unknown|could not', 10, 'scheduled-planned')
    ok = ok and re.search(r'Recording ?planned', text) is not None
    w.step('scheduled-planned', ok, 'Record, OK: the event\'s page says "Schedule: Recording planned"', pic)
    if not ok:
        return None
    keys(W.BACK)
    time.sleep(2)
    after = w.screen.shot('scheduled-grid')
    marked, unmarked = (share(w, p, GUIDE_MARK, '12%', GUIDE_GRID) for p in (after, before))
    w.step('scheduled-grid', marked > 0.0003 and unmarked < 0.0001,
           'the grid marks the planned event in red (%.4f of the grid, %.4f before)' % (marked, unmarked), after)
    return named[0]


def scheduled_recording(w, channel, due):
    """The viewer watches the analog board when the stick's schedule falls due: the stick records
    all the same (multi-view comes on for it) while the viewer's picture plays on, and the
    recordings list names the recording by its start and channel. Leaving multi-view makes the
    recording stick current, its red record mark shown; Stop ends the recording."""
    watching = choose_analog(w, 'scheduled')
    time.sleep(1.5)
    keys(W.LIVE)
    time.sleep(max(0.0, due + 3 - time.time()))
    # Live TV again: the schedule's start may have opened another page over it.
    keys(W.LIVE)
    diff, a, b = moves(w, 'scheduled-watched')
    w.step('scheduled-watched', watching and diff > 0.002,
           'at the schedule\'s start the viewer\'s own picture (the analog board\'s) plays on (%.4f)' % diff, b)
    keys(W.RECORDED_TV)
    ok, text, pic = w.wait(clock_pattern(due, (0, 40)), 15, 'scheduled-listed')
    w.step('scheduled-listed', ok and reads(text, channel),
           'the schedule recorded at its start: the recordings list names it by its start (%s) and channel (%s)' % (
               time.strftime('%H:%M:%S', time.localtime(due)), channel), pic)
    keys(W.LIVE, pause=2.0)
    keys(W.MULTIVIEW, pause=2.0)
    redness, pic = reddest_mark(w, 'scheduled-running', time.time() + 20)
    w.step('scheduled-records', redness > 0.05, 'multi-view left, the recording stick is current: the red '
           'record mark shows (redness %.3f)' % redness, pic)
    keys(W.STOP, pause=2.0)
    # The stick chosen again, so that the next start comes up on it (the TV menu's choice is kept).
    choose_dvbt(w, 'scheduled-back')


def life(w):
    """A recording set from the guide, made at its start; a setting kept over a restart; closing
    while recording and the recording found at the next start; FM with its RDS name; the music,
    picture and disc pages; the stick's live TV after them."""
    names = w.service_names()
    tv = {pid: n for pid, n in names.items() if pid in (1, 2)}
    # Until the first restart the stick receives a multiplex whose second events start soon.
    tuners = os.path.join(w.home, 'acceptance_tuners.xml')
    near, due = near_multiplex(w)
    # The schedule an earlier run of this phase left (its event's half hour) would overlap this
    # one: the services are down, so the store goes as a whole.
    if os.path.exists(os.path.join(w.home, 'schedules.dat')):
        os.remove(os.path.join(w.home, 'schedules.dat'))
    if near:
        W.catalogue(near, tuners)
    if not w.start('life'):
        w.step('start', False, 'the player did not show its window', None)
        return
    started(w, 'life')
    # The DVB-T stick, whatever a walk before left current (the radio's analog board).
    choose_dvbt(w, 'life')
    # A recording set from the guide, made at its start a minute or two later (the aspect steps
    # come between) while the viewer watches another card.
    scheduled = guide_schedule(w, tv, w.eit_titles(), due) if near else None
    if not near:
        w.step('scheduled-event', False, 'the sample maker made the multiplex whose events start soon', None)
    # A setting changed on the DVB-T stick's live TV, the picture's
    # aspect: its key steps Fit to screen, 4:3, 16:9, Original, each named by its display. The volume is
    # no such setting here: without a sound card's mixer the player has no level to change (its
    # display shows the mixer's -1, white without a background over the test card's white).
    keys(W.LIVE)
    moves(w, 'aspect-live')
    seen, pic = [], None
    for i in range(5):
        mode, pic = aspect_step(w, 'aspect-%d' % i)
        seen.append(mode)
        if mode == '4:3':
            break
    order = [name for name, _ in ASPECTS]
    steps = [m for m in seen if m]
    in_order = all(order[(order.index(a) + 1) % 4] == b for a, b in zip(steps, steps[1:]))
    w.step('setting-change', seen[-1] == '4:3' and in_order,
           'the aspect key steps the picture\'s aspect to 4:3, its display naming each mode (read: %s)' % seen, pic)
    if scheduled:
        scheduled_recording(w, scheduled, due)
    w.step('close', w.close(), 'Alt+F4 closes the player', w.close_picture)
    w.stop_services()
    W.catalogue(w.a.samples, tuners)
    if not w.start('restart'):
        w.step('restart', False, 'the player did not show its window again', None)
        return
    started(w, 'restart')
    keys(W.LIVE)
    moves(w, 'restart-live')
    # The mode after 4:3 is 16:9; a mode not kept would give the one after the default.
    mode, pic = aspect_step(w, 'aspect-after-restart')
    w.step('setting-kept', seen[-1] == '4:3' and mode == '16:9',
           'after a restart the aspect key steps from the kept 4:3 to 16:9 (read: %s)' % mode, pic)
    # Closing while a recording runs: the recording, by its start time, is in the list at the
    # next start.
    keys(W.RECORD)
    begun = time.time()
    # The mark may show a few seconds only: the reddest of the screenshots until one shows it (under
    # load the recording's start, its busy circle first, took more than 6 s).
    redness, pic = reddest_mark(w, 'recording-running', begun + 20)
    w.step('recording-mark', redness > 0.05, 'the red record mark shows top left (redness %.3f)' % redness, pic)
    w.step('close-recording', w.close(), 'Alt+F4 closes the player while it records', w.close_picture or pic)
    w.stop_services()
    if not w.start('after-recording'):
        w.step('restart', False, 'the player did not show its window again', None)
        return
    started(w, 'after-recording')
    keys(W.RECORDED_TV)
    ok, text, pic = w.wait(clock_pattern(begun), 15, 'recordings-after-restart')
    # Its channel as read (the stick's service, or an analog channel where the stick could not
    # be chosen).
    named = [n for n in tv.values() if reads(text, n)] or re.findall(r'<CH ?\d+>', text)
    w.step('recording-kept', ok,
           'the recording made while closing is listed at the next start by its start time (%s) and '
           'channel (%s)' % (time.strftime('%H:%M:%S', time.localtime(begun)), named), pic)
    # FM is the analog board's (the DVB-T stick has no FM tuner and the radio key offers nothing
    # there): the board chosen in the TV menu first. Then the radio page, Add FM station, 98
    # typed, Scan up stops on 98.1 MHz, Add; the station's RDS name shows on the radio page.
    choose_analog(w, 'radio')
    keys(W.RADIO)
    ok, text, pic = w.wait(r'Radio|FM', 15, 'radio')
    time.sleep(2)
    if re.search(r'Scan for channels', w.screen.ocr(w.screen.shot('radio-question'))):
        keys('Right', W.OK, pause=1.5)  # No: the station is added by hand
    keys('Right', 'Up', W.OK, pause=1.0)
    keys('9', '8', 'Down', pause=0.6)
    keys('Right', W.OK, pause=3)
    keys('Right', W.OK, pause=3)
    ok, text, pic = w.wait(r'CORVEXA', 40, 'radio-rds')
    w.step('fm-rds', ok, 'the RDS station name "CORVEXA" read on the radio page', pic)
    w.listen('fm-sound', pic)
    # The music, picture and disc pages by the remote's keys and the main menu.
    ok, pic = page(w, [W.MUSIC], r'Music', 'music')
    w.step('music-page', ok, 'the music page opens (its title read)', pic)
    # Made now, so that the clip is the newest file of the videos folder (the recordings go there
    # too) and so first in the video library.
    w.step('media-made', media(w), 'a clip made by ffmpeg in the videos folder, three pictures in the pictures folder',
           None)
    clip(w)
    slideshow(w)
    disc(w)
    # Back to the stick's live TV after all that: its picture moves.
    if choose_dvbt(w, 'back'):
        keys(W.LIVE)
        diff, a, b = moves(w, 'back-live')
        w.step('dvbt-after-radio', diff > 0.002,
               'the stick\'s live picture moves again after the radio and media pages (%.4f)' % diff, b)
        w.listen('dvbt-after-radio-sound', b)
    w.step('close', w.close(), 'Alt+F4 closes the player', w.close_picture)
