// The form: the query it makes, the rule for silent players, what is
// typed kept over a reload, and the draw started from the address.

// The form fills the query string, so that what a person draws and what
// a link draws take one road.
function queryOfForm() {
	const query = new URLSearchParams();
	// People separate names with commas as often as with new lines:
	// ASCII, full-width and ideographic ones; a comma between digits is
	// part of an amount ("커피 5,000원"), not a separator.
	const lines = (id) => byId(id).value.split(/\n|[\uFF0C\u3001]|,(?!\d)|(?<!\d),/u).map((line) => line.trim())
		.filter((line) => line !== '');
	// Names typed on one line with spaces between them ("김철수 이영희
	// 박민준") would be one name, which no ladder takes: they are
	// that many names.
	const names = (list) => (list.length === 1 ? list[0].split(/\s+/u) : list);
	const at = byId('at').value.trim();
	if (at !== '')
		query.set('at', at);
	if (byId('shuffle').checked)
		query.set('shuffle', '');
	if (byId('shape-fair').checked)
		query.set('fair', byId('fair-points').value.trim());
	else
		query.set('rows', byId('rows').value.trim());
	const preset = byId('preset').value;
	if (preset === 'winners')
		query.set('winners', byId('winners').value.trim());
	else if (preset === 'order')
		query.set('order', '');
	else
		for (const outcome of lines('outcomes'))
			query.append('outcome', outcome);
	for (const name of names(lines('names')))
		query.append('name', name);
	addSilentRule(query);
	const title = byId('title').value.trim();
	if (title !== '')
		query.set('title', title);
	return query;
}

// A room always ends when its host keeps the rule for silent players:
// the outcome they take and the minutes to reveal.
function addSilentRule(query) {
	if (byId('seed-room').checked && byId('silent-on').checked && byId('silent-outcome').value !== '') {
		query.set('silent', byId('silent-outcome').value);
		query.set('deadline', byId('deadline').value.trim());
	}
}

// The outcomes a silent player may take, as the module lists them for
// the setup typed, the one a player least wants chosen unless the host
// chose another that is still among them.
function fillSilentOutcomes() {
	const select = byId('silent-outcome');
	const query = queryOfForm();
	query.delete('silent');
	query.delete('deadline');
	const choices = state.ladder.silentChoices(argumentsOf(query, true));
	const outcomes = choices.outcomes ?? [];
	const kept = select.dataset.chosen === 'host' && outcomes.includes(select.value) ? select.value : choices.worst;
	select.replaceChildren(...outcomes.map((outcome) => new Option(shownOutcome(outcome, query.has('winners')), outcome)));
	select.value = kept ?? '';
}

function fillForm(query) {
	byId('names').value = query.getAll('name').join('\n');
	byId('outcomes').value = query.getAll('outcome').join('\n');
	byId('at').value = query.get('at') || '';
	byId('title').value = query.get('title') || '';
	byId(query.has('word') ? 'seed-words' : 'seed-clock').checked = true;
	byId('time-field').hidden = query.has('word');
	byId('silent-field').hidden = true;
	byId('shuffle').checked = query.has('shuffle') || [...query.keys()].every((key) => key === 'lang');
	byId('preset').value = ['winners', 'order'].find((key) => query.has(key)) || '';
	byId('winners').hidden = !query.has('winners');
	byId('winners').value = query.get('winners') || '1';
	if (query.has('fair')) {
		byId('shape-fair').checked = true;
		byId('fair-points').value = query.get('fair') || '1';
	} else {
		byId('shape-rows').checked = true;
		byId('rows').value = query.get('rows') || '10';
	}
}

// The page's bare address is the empty form as it first came: Back from
// a draw to it leaves no draw, folded form or refusal behind.
function showForm() {
	stopReveal();
	forgetCard();
	state.current = null;
	unfold();
	byId('draw').hidden = true;
	byId('advice').hidden = true;
	byId('error').textContent = '';
	setState('ready');
}

// The address holds the draw itself, its time pinned, so that a reload,
// Back and Forward, a bookmark and the phone's own share sheet all give
// this same draw.
function drawFromLocation() {
	const query = new URLSearchParams(location.search);
	fillForm(query);
	if (query.has('chat') && !query.has('word')) {
		byId('seed-chat').checked = true;
		openChat(query, true);
		return;
	}
	if ([...query.keys()].every((key) => key === 'lang')) {
		showForm();
		recallTyped();
		return;
	}
	const record = show(query);
	if (record)
		history.replaceState(null, '', shareLink(record, query));
}

// What is typed into the form outlasts a reload until it is drawn (a
// phone drops a page left for the chat where the names are): kept for
// this tab only, and forgotten once drawn, so that Back to the bare
// address is the empty form.
const typedKey = 'ladder-typed';
const typedFields = ['names', 'outcomes', 'title'];

function keepTyped() {
	try {
		sessionStorage.setItem(typedKey, JSON.stringify(typedFields.map((id) => byId(id).value)));
	} catch {
		// A browser that keeps nothing loses the typing on a reload.
	}
}

function recallTyped() {
	let kept = null;
	try {
		kept = JSON.parse(sessionStorage.getItem(typedKey));
	} catch {
		// Nothing kept, or nothing readable: the form stays empty.
	}
	if (Array.isArray(kept))
		typedFields.forEach((id, at) => {
			byId(id).value = typeof kept[at] === 'string' ? kept[at] : '';
		});
}

function forgetTyped() {
	try {
		sessionStorage.removeItem(typedKey);
	} catch {
		// Nothing was kept.
	}
}

function startDraw(query) {
	forgetTyped();
	const seed = new FormData(byId('setup')).get('seed');
	if (seed !== 'clock')
		query.delete('at');
	if (seed === 'words')
		askWords(query);
	else if (seed === 'chat')
		openChat(query);
	else if (seed === 'room')
		openRoom(query);
	else
		drawQuery(query);
}

// The form's own controls: Draw, the presets, the seed's choice, the
// rule for silent players, and what is typed kept as it is typed.
function listenToForm() {
	byId('setup').addEventListener('submit', (event) => {
		event.preventDefault();
		const query = queryOfForm();
		if (adviceFor(query))
			startDraw(query);
	});
	// The number of winners shows only with the winners preset.
	byId('preset').addEventListener('change', () => {
		byId('winners').hidden = byId('preset').value !== 'winners';
	});
	// A words draw has no time to give.
	for (const radio of document.querySelectorAll('input[name="seed"]'))
		radio.addEventListener('change', () => {
			byId('time-field').hidden = !byId('seed-clock').checked;
			byId('silent-field').hidden = !byId('seed-room').checked;
			if (byId('seed-room').checked && state.ladder)
				fillSilentOutcomes();
		});
	for (const id of ['names', 'outcomes', 'preset', 'winners'])
		byId(id).addEventListener('change', () => {
			if (byId('seed-room').checked)
				fillSilentOutcomes();
		});
	typedFields.forEach((id) => byId(id).addEventListener('input', keepTyped));
	byId('silent-outcome').addEventListener('change', () => {
		byId('silent-outcome').dataset.chosen = 'host';
	});
	byId('silent-on').addEventListener('change', () => {
		byId('silent-terms').hidden = !byId('silent-on').checked;
	});
}
