// A draw shown: its heading, its results grouped by outcome, its odds
// and audit lines, and the form folded into one line above it.

// The field a refusal is about, as the module says (never from the
// words of its message, which are the reader's language's).
function fieldAtFault(about) {
	const fields = { names: 'names', outcomes: byId('preset').value === 'winners' ? 'winners' : 'outcomes',
		rows: 'rows', fairness: 'fair-points', time: 'at' };
	return fields[about] ? byId(fields[about]) : null;
}

// A refusal shows beside the Draw button, in view, with focus on the
// field at fault.
function showError(message, about = '') {
	stopReveal();
	unfold();
	byId('error').textContent = message;
	byId('draw').hidden = true;
	setState('error');
	byId('error').scrollIntoView({ block: 'center' });
	const field = fieldAtFault(about);
	if (field && !field.closest('[hidden]'))
		field.focus({ preventScroll: true });
}

// A room's page knows its player (me), whose result it marks.
function show(query, chat, me = null) {
	byId('draw-notes').hidden = true;
	let drawn;
	try {
		drawn = compose(argumentsOf(query), chat);
	} catch (error) {
		// The module aborts when it runs out of memory.
		showError(t('The page could not draw: %s', error.message || error));
		return null;
	}
	if (drawn.error !== undefined) {
		showError(drawn.error, drawn.about);
		return null;
	}
	stopReveal();
	state.pending.clear();
	forgetCard();
	byId('error').textContent = '';
	plainDraw();
	const { record, rungs, routes, labels, text, groups } = drawn;
	const shown = drawLadder(record, rungs, routes, labels);
	state.current = { record, text, shown, groups, winners: query.has('winners'), order: query.has('order'),
		title: query.get('title') ?? '', me };
	byId('ladder').replaceChildren(shown.svg);
	byId('reveal-all').hidden = false;
	byId('draw-heading').textContent = state.current.title || t('The draw');
	showResults();
	// A number keeps its per cent sign on its line (the text view
	// keeps the program's bytes).
	byId('odds').replaceChildren(...unbroken(drawn.fairness.replace(/(\d) %/gu, '$1\u00A0%')));
	// A words draw lists the words before the audit line, for each player
	// to find their own.
	showAudit(drawn.audit, record.time);
	byId('draw-text').textContent = text;
	byId('share').href = shareLink(record, query);
	const fair = byId('apply-fair');
	fair.hidden = record.shuffle === true || record.fair_rows === 0 || record.fair_rows === record.rows;
	fair.textContent = n_('Draw again with the %d fair row', 'Draw again with the %d fair rows', record.fair_rows);
	shown.names.forEach((node, path) => {
		const pick = () => {
			stopReveal();
			reveal(path, reducedMotion.matches ? 0 : 1200);
		};
		node.addEventListener('click', pick);
		shown.targets[path].addEventListener('click', pick);
		node.addEventListener('keydown', (event) => {
			if (event.key === 'Enter' || event.key === ' ') {
				event.preventDefault();
				pick();
			}
		});
	});
	byId('draw').hidden = false;
	// A large draw's results, a few lines at a glance, come before its
	// ladder, which a phone then scrolls sideways.
	if (record.posts > 8)
		byId('ladder-hint').before(byId('results-heading'), byId('results'));
	sayWhetherItScrolls();
	fold(record);
	setState('drawn');
	performance.mark('ladder-drawn');
	// The draw where the person is looking, before its reveal starts.
	byId('draw').scrollIntoView({ block: 'start' });
	byId('draw-heading').focus({ preventScroll: true });
	revealWhenSeen();
	return record;
}

// The results as people read them, grouped as the draw groups them
// (play::result_groups, in the module's reply): each outcome that is not
// a blank with the names that got it, in the order the outcomes were
// typed (an order's places from the first), then the blanks in one
// line, then the names whose paths are still to come.  A 3-in-30 draw's
// winners are its first line, not three lines lost among thirty.
function resultGroups(drawn, revealed = () => true) {
	const pathOf = new Map(drawn.record.result.map((entry, path) => [entry.name, path]));
	const groups = [];
	for (const { outcome, names } of drawn.groups) {
		const shown = names.filter((name) => revealed(pathOf.get(name)));
		if (shown.length === 0)
			continue;
		if (outcome === '-')
			groups.push({ kind: 'blank', label: t('Blank'), names: shown });
		else
			groups.push({ kind: 'outcome', names: shown,
				label: drawn.order ? t('No. %s', outcome) : shownOutcome(outcome, drawn.winners) });
	}
	const waiting = drawn.record.result.filter((entry, path) => !revealed(path)).map((entry) => entry.name);
	if (waiting.length > 0)
		groups.push({ kind: 'waiting', label: t('Not revealed yet'), names: waiting });
	return groups;
}

// A group as a line of text: "당첨: 박민준, 이서연".
function groupLine({ label, names }) {
	return t('%s: %s', label, names.join(t(', ')));
}

// The results under the ladder, as far as they are revealed, the
// player's own name (in a room, where the page knows it) marked in
// words and weight, not colour alone.
function showResults() {
	const paths = state.current.shown.paths;
	const groups = resultGroups(state.current, (path) => paths[path].dataset.revealed === 'true');
	byId('results').replaceChildren(...groups.map((group) => {
		const item = document.createElement('li');
		item.className = group.kind;
		// A player the deadline closed is said to be so: their outcome is
		// the rule's, not the ladder's luck.
		const names = group.names.map((name) => {
			const said = state.current.silent?.includes(name) ? t('%s (silent)', name) : name;
			if (name !== state.current.me)
				return said;
			const mine = document.createElement('strong');
			mine.className = 'mine';
			mine.textContent = t('%s (you)', said);
			return mine;
		});
		item.append(t('%s: ', group.label));
		names.forEach((name, at) => item.append(...(at > 0 ? [t(', ')] : []), name));
		return item;
	}));
}

// A room's draw shows its result first, its record and a new round for
// the same people, which drawRoom() adds after show(); any other draw
// has none of them.
function plainDraw() {
	byId('ladder').after(byId('results-heading'), byId('results'));
	byId('room-record').hidden = true;
	byId('again').hidden = true;
	byId('edit').hidden = false;
	if (!state.room)
		byId('dropped').hidden = true;
}

// The record under the odds line, a line each, set out as a list: the
// words, each player's on a line of its own, and the audit line with
// the draw's time in the reader's form; the exact time stays in the
// command, the <time> element, the text and the link.
function showAudit(text, time) {
	let words = null;
	byId('audit').replaceChildren(...text.split('\n').filter((line) => line !== '').flatMap((line) => {
		const item = document.createElement('li');
		if (line.startsWith(' ') && words !== null) {
			item.textContent = line.trim();
			words.append(item);
			return [];
		}
		words = null;
		auditLine(item, line, time);
		if (line.endsWith(':')) {
			words = document.createElement('ul');
			item.append(words);
		}
		return [item];
	}));
}

function auditLine(item, line, time) {
	const at = time === null ? -1 : line.indexOf(time);
	if (at < 0) {
		item.replaceChildren(...unbroken(line));
		return;
	}
	const shown = document.createElement('time');
	shown.dateTime = time;
	shown.title = time;
	shown.textContent = localTime(time);
	item.replaceChildren(...unbroken(line.slice(0, at)), shown, ...unbroken(line.slice(at + time.length)));
}

// The results as a chat shows them well: a title line, the groups as
// the page shows them, then the link.  The player's own name is not
// marked: "(you)" would name whoever reads the chat.
function resultsText() {
	const lines = resultGroups(state.current).map(groupLine);
	return `${titleOf(state.current)}\n${lines.join('\n')}\n\n${byId('share').href}\n`;
}

// The bet's name, as the host gave it, or the page's.
function titleOf(drawn) {
	return drawn.title || t('Ladder lottery');
}

// After a draw the form folds into a line that says what was drawn,
// so that the draw, not the form, fills a phone's screen.
function summaryOf({ names, outcomes, rows, shuffle }, winners) {
	const parts = [names.join(t(', '))];
	const shown = [...new Set(outcomes.filter((outcome) => outcome !== '-')
		.map((outcome) => shownOutcome(outcome, winners)))];
	if (shown.length > 0)
		parts.push(shown.join(t(', ')));
	parts.push(shuffle ? n_('%d row, outcomes placed by the draw', '%d rows, outcomes placed by the draw', rows)
		: n_('%d row', '%d rows', rows));
	return parts.join(' · ');
}

function fold(record) {
	byId('summary-text').textContent = [state.current.title, summaryOf(record, state.current.winners)].filter(Boolean).join(' · ');
	byId('setup').hidden = true;
	byId('summary').hidden = false;
}

function unfold() {
	byId('setup').hidden = false;
	byId('summary').hidden = true;
}

// What a chat's check left out of the draw (other rounds' lines, a
// commitment after the first reveal), as ladder-play says it.
function showNotes(notes) {
	byId('draw-notes').textContent = notes.join('\n');
	byId('draw-notes').hidden = notes.length === 0;
}

// The draw's buttons: reveal, copy, share, the card, Edit and the fair
// rows.
function listenToDraw() {
	byId('reveal-all').addEventListener('click', () => revealAll(true));
	window.addEventListener('resize', () => {
		if (state.current)
			sayWhetherItScrolls();
	});
	byId('copy').addEventListener('click', () => copy(state.current.text, t('Copied.')));
	byId('copy-results').addEventListener('click', () => copy(resultsText(), t('Results copied.')));
	byId('share').addEventListener('click', shareDraw);
	byId('share-card').addEventListener('click', shareCard);
	byId('edit').addEventListener('click', () => {
		unfold();
		byId('names').focus();
	});
	byId('apply-fair').addEventListener('click', () => {
		byId('shape-fair').checked = true;
		byId('fair-points').value = '1';
		// The same draw again, with the fair rows: no advice stands in the way.
		startDraw(queryOfForm());
	});
}
