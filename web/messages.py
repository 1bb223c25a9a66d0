#!/usr/bin/python3
# Writes messages.js, the page's languages: for each compiled catalogue
# given (LANG=FILE.mo), a table of the catalogue's messages and their
# translations, read back by Python's own gettext module.  The page shows
# its own words from it and hands it to the module, whose messages are in
# the same catalogue, so that the page speaks as ladder-play does.
# Usage: messages.py OUTPUT [LANG=FILE.mo]...
import gettext
import json
import sys

output, *catalogues = sys.argv[1:]
languages = {}
for given in catalogues:
    language, path = given.split('=', 1)
    with open(path, 'rb') as file:
        catalogue = gettext.GNUTranslations(file)._catalog
    table = {}
    for key, translation in sorted(catalogue.items(), key=lambda item: str(item[0])):
        # A plural's one form (the page's languages have one, or English's
        # two) stands under its singular.
        message = key[0] if isinstance(key, tuple) else key
        if message != '' and (not isinstance(key, tuple) or key[1] == 0):
            table[message] = translation
    languages[language] = table
tables = json.dumps(languages, ensure_ascii=False, indent='\t', sort_keys=True)
with open(output, 'w', encoding='utf-8') as file:
    file.write('// The page\'s languages, written by messages.py from po/: each a table of\n'
               '// the catalogue\'s messages and their translations.\n'
               '\'use strict\';\n\n'
               f'const ladderMessages = {tables};\n')
