// The words draws: words typed in turn on one device, and a chat where
// each player makes their lines on their own.

// Whether the query makes a words draw, as ladder-play would check it
// before asking anyone for a word; shows the refusal when it does not.
function wordsDrawOf(query) {
	const statement = state.ladder.statement(argumentsOf(query, true));
	if (statement.status !== 0)
		showError(statement.error, statement.about);
	return statement.status === 0;
}

// Closes a words round or a chat draw left open, as Back does.
function closeRounds() {
	byId('words-round').hidden = true;
	byId('chat').hidden = true;
}

// Around one device: asks each name's word in turn, then draws.
function askWords(query) {
	if (!wordsDrawOf(query))
		return;
	const names = query.getAll('name');
	const words = [];
	const ask = () => {
		byId('word-label').textContent = t('Secret word for %s', names[words.length]);
		byId('word').value = '';
		hideWord(byId('word'));
		byId('word').focus();
	};
	byId('word-form').onsubmit = (event) => {
		event.preventDefault();
		const word = byId('word').value;
		const fault = state.ladder.wordFault(word);
		if (fault !== '') {
			byId('error').textContent = t('That cannot be a word: %s; try again.', fault);
			return;
		}
		byId('error').textContent = '';
		words.push(word);
		if (words.length < names.length) {
			ask();
			return;
		}
		for (const each of words)
			query.append('word', each);
		drawQuery(query);
	};
	byId('error').textContent = '';
	byId('draw').hidden = true;
	byId('words-round').hidden = false;
	ask();
}

// The pasted chat drawn, or its refusal shown beside the chat.
function drawChat(query, key) {
	const chat = byId('chat-log').value.split('\n');
	const drawn = new URLSearchParams(query);
	let result;
	try {
		result = compose(['--reveals=-', ...argumentsOf(drawn, true)], chat);
	} catch (error) {
		result = { error: t('The page could not draw: %s', error.message || error) };
	}
	if (result.error !== undefined) {
		showError(result.error, result.about);
		byId('chat').hidden = false;
		return;
	}
	for (const word of result.record.words)
		drawn.append('word', word);
	drawn.delete('chat');
	localStorage.removeItem(key);
	drawQuery(drawn);
	showNotes(result.notes);
}

// This browser's part in a chat round: { name, commit, secret, signed },
// as for a room, kept under the round and the statement's digest.
const chatKey = (round, digest) => `ladder-chat-${round}-${digest}`;

function chatLinesOf(key) {
	try {
		return JSON.parse(localStorage.getItem(key));
	} catch {
		return null;
	}
}

// The commit line to post now, with its own copy button, and the form
// that makes the reveal line from the chat's commit lines.
function showChatLines(kept) {
	byId('commit-line').textContent = kept.commit;
	byId('commit-result').hidden = false;
	// Once this page has revealed, every name has committed: nobody
	// may withdraw any more.
	byId('chat-undo').hidden = Boolean(kept.signed);
	byId('reveal-result').hidden = true;
	byId('reveal-error').textContent = '';
	byId('commit-name').value = kept.name;
}

// The reveal line, signed against the commit lines pasted, or why not
// yet.  As in a room, the secret is revealed against one set of
// commitments only.
function makeChatReveal(query, key) {
	const kept = chatLinesOf(key);
	const lines = byId('chat-commits').value.split('\n');
	const made = state.ladder.reveal(argumentsOf(query, true), kept.secret, lines);
	let refusal = made.error;
	if (made.why === 'taken')
		refusal = t('Someone else has committed as %s. This page keeps your word secret and reveals nothing.', kept.name);
	else if (made.error === undefined && kept.signed && kept.signed !== made.set)
		refusal = t('These are other commitments than the ones you revealed against: the players were shown ' +
			'different lines, so this page reveals nothing more.');
	byId('reveal-error').textContent = refusal ?? '';
	byId('reveal-result').hidden = refusal !== undefined;
	if (refusal !== undefined)
		return;
	if (!kept.signed)
		localStorage.setItem(key, JSON.stringify({ ...kept, signed: made.set }));
	byId('chat-undo').hidden = true;
	byId('reveal-line').textContent = made.reveal;
}

// Takes this page's commitment back, for a player who chose the wrong
// name: the withdraw line, signed by the module with the kept secret's
// key, to post in the chat, where it frees the name until every name
// has committed.  The secret is forgotten, so that the player makes
// their lines again.
function withdrawInChat(query, key) {
	const kept = chatLinesOf(key);
	if (kept === null)
		return;
	const made = state.ladder.withdraw(argumentsOf(query, true), kept.secret, []);
	byId('error').textContent = made.error ?? '';
	if (made.error !== undefined)
		return;
	localStorage.removeItem(key);
	byId('commit-result').hidden = true;
	byId('withdraw-line').textContent = made.withdraw;
	byId('withdraw-result').hidden = false;
	byId('commit-name').value = '';
	byId('commit-name').focus();
}

// In a chat: each player's lines, and the draw from the pasted chat.
// The round is named before anyone commits and carried by the address,
// which is the invite: another round's lines open nothing of this one.
function openChat(query, again = false) {
	if (!query.has('round'))
		query.set('round', randomText(6));
	if (!wordsDrawOf(query))
		return;
	query.set('chat', '');
	if (again)
		history.replaceState(null, '', `?${query}`);
	else
		history.pushState(null, '', `?${query}`);
	const round = query.get('round');
	const key = chatKey(round, state.ladder.sha256Hex(state.ladder.statement(argumentsOf(query, true)).statement));
	byId('error').textContent = '';
	byId('draw').hidden = true;
	byId('chat').hidden = false;
	byId('chat-round').textContent = t('Round %s: everyone makes their lines from this page\'s link.', round);
	const select = byId('commit-name');
	select.replaceChildren(new Option(t('Choose your name'), ''),
		...query.getAll('name').map((name) => new Option(name, name)));
	byId('commit-result').hidden = true;
	byId('withdraw-result').hidden = true;
	const kept = chatLinesOf(key);
	if (kept)
		showChatLines(kept);
	byId('chat-invite').onclick = () => copy(location.href, t('Link copied.'), 'chat-invited');
	byId('copy-commit').onclick = () => copy(byId('commit-line').textContent, t('Copied: post it now.'),
		'commit-copied');
	byId('copy-reveal').onclick = () => copy(byId('reveal-line').textContent, t('Copied.'), 'commit-copied');
	byId('copy-withdraw').onclick = () => copy(byId('withdraw-line').textContent, t('Copied: post it now.'),
		'withdraw-copied');
	byId('chat-withdraw').onclick = () => withdrawInChat(query, key);
	// The name is required: the browser itself asks for it.  The salt
	// and the signing seed come from the browser's own random source.
	byId('commit-form').onsubmit = (event) => {
		event.preventDefault();
		const made = state.ladder.commit(argumentsOf(query, true), select.value, randomHex(16), randomHex(32),
			byId('commit-word').value);
		byId('commit-word').value = '';
		hideWord(byId('commit-word'));
		byId('error').textContent = made.error ?? '';
		if (made.error !== undefined)
			return;
		const lines = { name: select.value, commit: made.commit, secret: made.secret, signed: null };
		localStorage.setItem(key, JSON.stringify(lines));
		showChatLines(lines);
	};
	byId('reveal-form').onsubmit = (event) => {
		event.preventDefault();
		makeChatReveal(query, key);
	};
	byId('reveals-form').onsubmit = (event) => {
		event.preventDefault();
		drawChat(query, key);
	};
}

// A secret word is typed in a text field that hides what it shows, not
// a password field: a phone's keyboard gives a password field Latin
// letters only, and a player's word may be Hangul or kana.  Its button,
// a toggle, shows the word while pressed.
function hideWord(field) {
	field.classList.add('secret');
	document.querySelector(`.show-word[aria-controls="${field.id}"]`).setAttribute('aria-pressed', 'false');
}

// Each secret word's toggle, and the chat's controls are set by
// openChat(), for the round it opens.
function listenToWords() {
	for (const toggle of document.querySelectorAll('.show-word'))
		toggle.addEventListener('click', () => {
			const field = byId(toggle.getAttribute('aria-controls'));
			const shown = field.classList.toggle('secret') === false;
			toggle.setAttribute('aria-pressed', String(shown));
			field.focus();
		});
}
