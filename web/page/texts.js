// The page's words in the reader's language: the catalogue's table, the
// outcomes as a person reads them, and every text of index.html.

// The reader's language, one of the catalogue's (po/LINGUAS, built into
// messages.js) or English: as the address says (lang=, which the
// switch sets and the address keeps), or else as the browser prefers.
// Its table comes from the same catalogue as the module's messages;
// English is the messages themselves.
const languages = typeof ladderMessages === 'object' ? ladderMessages : {};
const language = languageOf(new URLSearchParams(location.search));
const messages = languages[language] || {};

function languageOf(query) {
	const wanted = [query.get('lang'), ...(navigator.languages || [])].filter(Boolean)
		.map((tag) => tag.toLowerCase().split('-')[0]);
	return wanted.find((tag) => tag === 'en' || tag in languages) || 'en';
}

// A message in the reader's language, its %s and %d filled in turn, or
// by number (%2$s) where a translation puts them in another order.
function t(message, ...values) {
	let next = 0;
	return (messages[message] ?? message).replace(/%(?:(\d+)\$)?([sd%])/g, (directive, place, kind) => {
		if (kind === '%')
			return '%';
		return String(values[place ? Number(place) - 1 : next++]);
	});
}

// A message with a count, in the form for the count, as gettext's
// ngettext gives it: the translation (the page's languages have one
// form, which messages.js keeps under the singular), or else English's
// singular for 1 and plural for the rest.
function n_(singular, plural, count, ...values) {
	return t(singular in messages || count === 1 ? singular : plural, count, ...values);
}

// An outcome as the reader sees it, as on the terminal: the words
// nobody typed, a missing outcome and the winners preset's "winner",
// are their language's; the record, the link and the statement keep
// the one spelling.
function shownOutcome(outcome, winners = state.current?.winners) {
	if (outcome === '-')
		return t('-');
	return winners && outcome === 'winner' ? t('winner') : outcome;
}

// A time as the reader reads one: local, in their language's form
// ("2026년 12월 16일 오후 4:19:44"), to the second, as a draw is.
function localTime(iso) {
	return new Intl.DateTimeFormat(language, { dateStyle: 'long', timeStyle: 'medium' }).format(new Date(iso));
}

// The text with each word of a command kept whole on one line, an option
// such as --fair= and a time such as 2026-12-14T12:00:03Z, which a
// browser would break after a hyphen; the values after an option may
// still break, as a long round must on a phone.
function unbroken(text) {
	const pieces = [];
	let at = 0;
	for (const found of text.matchAll(/-{1,2}[A-Za-z][\w-]*=?|\d{4}-\d\d-\d\dT[\d:]+Z/gu)) {
		const word = document.createElement('span');
		word.className = 'unbroken';
		word.textContent = found[0];
		pieces.push(text.slice(at, found.index), word);
		at = found.index + found[0].length;
	}
	pieces.push(text.slice(at));
	return pieces;
}

// Names as the reader's language lists them: "Al, Bea and Cy".
const listOf = (names) => new Intl.ListFormat(language, { type: 'conjunction' }).format(names);

// The page's own words in the reader's language: each element's text,
// or the name assistive technology reads out, under its English.
function pageTexts() {
	return [
		['title', t('Ladder lottery')], ['#page-heading', t('Ladder lottery')],
		['#intro', t('Names along the top, outcomes along the bottom, rungs at random between neighbours: each ' +
			'name follows its post down, crossing every rung it meets, to its outcome. Every draw says how fair ' +
			'its ladder is and how to draw it again, here or with ladder-play on a terminal.')],
		['#edit', t('Edit')], ['label[for=names]', t('Names, one a line or separated by commas')],
		['#outcomes-text', t('Outcomes, one a line or separated by commas')], ['#outcomes-hint', t('(missing ones are “-”)')],
		['label[for=preset]', t('Or instead:')], ['#preset option[value=""]', t('the outcomes typed above')],
		['#preset option[value=winners]', t('winners')],
		['#preset option[value=order]', t('an order: who goes first')],
		['#winners', t('Number of winners'), 'aria-label'], ['#rows-legend', t('Rows of rungs')],
		['label[for=shape-rows]', t('This many rows:')], ['#rows', t('Number of rows'), 'aria-label'],
		['label[for=shape-fair]', t('The fewest fair rows, every chance within')],
		['#fair-points', t('Percentage points from fair'), 'aria-label'], ['#points-of-fair', t('points of fair')],
		['label[for=shuffle]', t('Place the outcomes by the draw too: every name then has exactly the same ' +
			'chance of each outcome, however few the rows')],
		['label[for=seed-words]', t('Every player\'s secret word, typed in turn on this device: nobody can rig it')],
		['label[for=seed-chat]', t('Every player\'s secret word, in a chat: commitments first, then reveals')],
		['#at-text', t('Time of the draw')], ['#at-hint', t('(empty: now; or 2026-12-14T12:00:03Z, or @1797249603)')],
		['#draw-button', t('Draw')], ['#advice-fair', t('Draw it fairly')], ['#advice-winner', t('One winner')],
		['#advice-order', t('An order')], ['#advice-anyway', t('Draw anyway')],
		['#words-heading', t('Secret words')],
		['#words-intro', t('Pass the device to each player in turn. Nobody sees a word before the draw, which ' +
			'lists them all, so that each player finds their own.')],
		['#word-next', t('Next')], ['#chat-heading', t('A draw in a chat')],
		['#chat-intro', t('First, each player makes their lines on their own device, with the same names, ' +
			'outcomes and rows, and posts the “commit” line at once. Once every commitment is in, each posts ' +
			'the “reveal” line. Agree beforehand: a player who never reveals gets no redraw.')],
		['label[for=commit-name]', t('I am')], ['label[for=commit-word]', t('my secret word')],
		['#commit-button', t('Make my lines')], ['#chat-invite', t('Copy the invite link')],
		['#commit-now', t('Post this line now:')], ['#copy-commit', t('Copy the commit line')],
		['label[for=chat-commits]', t('Once every commitment is in, paste the chat\'s commit lines, everyone\'s')],
		['#make-reveal', t('Make my reveal line')],
		['#reveal-now', t('Post this line only now that every commitment is in:')],
		['#copy-reveal', t('Copy the reveal line')],
		['#chat-undo-hint', t('Chose the wrong name? You can take your commitment back until everyone has committed.')],
		['#chat-withdraw', t('Withdraw my commitment')],
		['#withdraw-now', t('Post this line now, then choose your name and make your lines again:')],
		['#copy-withdraw', t('Copy the withdraw line')],
		['label[for=chat-log]', t('Then paste the whole chat, commitments and reveals')],
		['#reveals-button', t('Check the reveals and draw')], ['#draw-heading', t('The draw')],
		['#reveal-all', t('Reveal all')], ['#copy-results', t('Copy results')], ['#copy', t('Copy as text')],
		['#share', t('Share this draw')], ['#card', t('Result card')], ['#share-card', t('Share the card')],
		['#ladder-hint', t('Click or press Enter on a name to reveal its path.')],
		['#ladder-scroll', t('The ladder is wider than the screen: scroll it sideways to see every name.')],
		['#results-heading', t('Results')], ['#text-summary', t('The draw as text')],
		['label[for=seed-room]', t('Together: a room where every player commits a secret word from their own phone, ' +
			'and nobody can rig it')],
		['#room-heading', t('Drawing together')], ['#room-share', t('Share the room')],
		['#room-copy', t('Copy the link')],
		['#room-intro', t('Each player opens this room\'s link on their own phone, chooses their name and commits ' +
			'a secret word. Once everyone has committed, every page reveals its word by itself, checks every ' +
			'line and shows the same draw.')],
		['label[for=room-name]', t('I am')], ['label[for=room-word]', t('my secret word')],
		['#room-commit', t('Commit')], ['#room-word-hint', t('Leave the word empty for a random one.')],
		['.show-word', t('Show the word')],
		...roomTexts(), ...firstTexts(),
	];
}

// The form's first choice, alone or together, and the bet's name.
function firstTexts() {
	return [
		['#mode-legend', t('How you draw')],
		['label[for=seed-clock]', t('Alone, on this device, seeded by the time: anyone can check it, but whoever ' +
			'draws could pick the second')],
		['#seed-legend', t('Or with secret words, on this device or in a chat')],
		['#title-text', t('A name for the bet')], ['#title-hint', t('(optional; not part of the draw)')],
		['#title', t('e.g. Who buys lunch?'), 'placeholder'],
	];
}

// The room's own words, and the host's rule for silent players.
function roomTexts() {
	return [
		['#silent-legend', t('A player who does not reveal')],
		['label[for=silent-on]', t('The draw goes on without them once the time to reveal is up')],
		['label[for=deadline]', t('Minutes to reveal, after the last commitment:')],
		['label[for=silent-outcome]', t('A silent player takes:')],
		['#room-confirm-yes', t('Yes, commit')], ['#room-confirm-no', t('No, choose again')],
		['#room-undo-hint', t('Chose the wrong name? You can take your commitment back until everyone has committed.')],
		['#room-withdraw', t('Withdraw my commitment')],
		['#room-elsewhere', t('Committed on another phone or browser? Open the link in the browser you committed ' +
			'with: only it holds your word.')],
		['#room-remind', t('Copy a reminder for the chat')], ['#room-new', t('Start a new draw')],
		['#copy-dropped', t('Copy my reveal line')], ['#again', t('Draw again with the same people')],
		['#record-heading', t('The room\'s record')], ['#record-lines-summary', t('The room\'s lines')],
	];
}

// Speaks the reader's language, and keeps the draw in the address when
// the switch changes it.
function speakPage() {
	document.documentElement.lang = language;
	for (const [selector, text, attribute] of pageTexts())
		for (const node of document.querySelectorAll(selector))
			if (attribute)
				node.setAttribute(attribute, text);
			else if (node.tagName === 'TITLE')
				node.textContent = text;
			else
				node.replaceChildren(...unbroken(text));
	// A link for English and for every language of the catalogue, each
	// named in itself by the browser's own table of language names.
	const links = ['en', ...Object.keys(languages).sort()].map((choice) => {
		const link = document.createElement('a');
		link.id = `lang-${choice}`;
		link.href = `?lang=${choice}`;
		link.hreflang = choice;
		link.lang = choice;
		link.textContent = new Intl.DisplayNames([choice], { type: 'language' }).of(choice);
		if (choice === language)
			link.setAttribute('aria-current', 'true');
		link.addEventListener('click', (event) => {
			event.preventDefault();
			const query = new URLSearchParams(location.search);
			query.set('lang', choice);
			location.search = query;
		});
		return link;
	});
	document.querySelector('nav.languages').replaceChildren(...links);
}
