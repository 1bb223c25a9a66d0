"""Debian's headless Chromium for the page's checks, driven by Selenium.

Starting a browser costs seconds of processor time, so a check with
several players starts one and gives each player a window of its own on
an origin of its own: http://bea.test:PORT/ reaches the same server as
http://127.0.0.1:PORT/, but its storage is Bea's alone, as on her phone.
A player's screen size and languages are set for their window only."""

import os

HOSTS = '*.test'
# Chromium's headless shell is the same engine without the browser around
# it.  With the two features turned off below, a load of the page costs
# it about a third of the processor time the full browser's headless mode
# takes.
SHELL = '/usr/lib/chromium/chromium-headless-shell'


def missing():
    """The Debian package the checks lack, or None."""
    try:
        import selenium  # noqa: F401
    except ImportError:
        return 'python3-selenium'
    for program, package in ((SHELL, 'chromium-headless-shell'), ('/usr/bin/chromedriver', 'chromium-driver')):
        if not os.access(program, os.X_OK):
            return package
    return None


def start(profile):
    """A browser whose profile and other files are kept in the folder given."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = SHELL
    # Without the background networking flags Chromium keeps knocking on a
    # closed network.  The back-forward cache keeps each page left alive
    # in the background, and a new document for every navigation doubles
    # what a load costs the page's process; the checks leave pages all
    # the time and never come back to one from the cache.  ChromeDriver
    # finds no page in a headless shell given a profile folder on its
    # command line, so it makes the profile itself, in the folder given
    # as its temporary folder.
    for flag in ('--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--disable-dev-shm-usage', '--window-size=1280,1000',
                 f'--host-resolver-rules=MAP {HOSTS} 127.0.0.1',
                 '--disable-features=BackForwardCache,RenderDocument'):
        options.add_argument(flag)
    os.makedirs(profile, exist_ok=True)
    service = Service('/usr/bin/chromedriver', env={**os.environ, 'TMPDIR': profile})
    return webdriver.Chrome(service=service, options=options)


def tap(element):
    """Taps the element as a finger does: the pointer pressed and released
    at the centre of the element, scrolled into view.  Whatever covers that
    point takes the tap, so a covered button fails the check that needs
    it.  A WebDriver element click, which refuses a covered element
    outright, took about 118 ms of processor time where this takes 46."""
    from selenium.webdriver.common.action_chains import ActionChains
    ActionChains(element.parent).move_to_element(element).click().perform()


def enter(element, text):
    """Enters the text in a field as a phone's keyboard does: the field
    focused with the caret at its end, and the text committed by the input
    method, one input event.  WebDriver's typing sends the keys one at a
    time, three events each, about 3.5 ms of processor time a character
    besides the field's own click; the checks of typing itself type."""
    driver = element.parent
    driver.execute_script('const field = arguments[0];'
                          'field.focus();'
                          'field.setSelectionRange(field.value.length, field.value.length);', element)
    driver.execute_cdp_cmd('Input.insertText', {'text': text})


class player:
    """One player's window in a shared browser.  It stands for a driver:
    each call through it is made in the player's window."""

    def __init__(self, driver, size=None, language=None):
        # The first player takes the window the browser opened with.
        if getattr(driver, 'ladder_window', None) is not None:
            driver.switch_to.new_window('window')
        self._driver = driver
        self._window = driver.current_window_handle
        driver.ladder_window = self._window
        if size is not None:
            width, height = size
            driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                   {'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': True})
        if language is not None:
            agent = driver.execute_script('return navigator.userAgent')
            driver.execute_cdp_cmd('Emulation.setUserAgentOverride', {'userAgent': agent, 'acceptLanguage': language})

    def __getattr__(self, name):
        if self._driver.ladder_window != self._window:
            self._driver.switch_to.window(self._window)
            self._driver.ladder_window = self._window
        return getattr(self._driver, name)
