// Advice before a draw that would disappoint: one with no outcomes at
// all, or one whose shape favours some names over others.  Returns
// whether the draw may go ahead now.
function adviceFor(query) {
	const advise = (text, buttons) => {
		byId('advice-text').textContent = text;
		for (const id of ['advice-fair', 'advice-winner', 'advice-order', 'advice-anyway'])
			byId(id).hidden = !buttons.includes(id);
		byId('advice').hidden = false;
		byId('advice').scrollIntoView({ block: 'center' });
		byId(buttons[0]).focus({ preventScroll: true });
		return false;
	};
	byId('advice').hidden = true;
	// The shape is the same with or without a rule for silent players,
	// which only a words draw takes.
	query = new URLSearchParams(query);
	query.delete('silent');
	query.delete('deadline');
	// A setup the program refuses is refused, as ever, by the draw.
	const shape = state.ladder.compose(['--json', '--at=@0', ...argumentsOf(query).filter((arg) => !arg.startsWith('--at='))]);
	if (shape.status !== 0)
		return true;
	if (!['outcome', 'winners', 'order'].some((key) => query.has(key)))
		return advise(t('No outcomes: everyone would get “-”. Draw one winner, an order, or type the outcomes.'),
			['advice-winner', 'advice-order']);
	const { odds } = shape.record;
	if (query.has('shuffle') || odds.max <= 2 * odds.min)
		return true;
	// TRANSLATORS: two sentences, one after the other, as your language
	// writes them (Japanese puts no space after 。).
	return advise(t('%s %s', unfairest(query, shape.record),
		t('Placing the outcomes by the draw makes every chance the same.')), ['advice-fair', 'advice-anyway']);
}

// The unfairness of a shape in words, from its table of odds: the two
// names whose chances of one outcome lie furthest apart.
function unfairest(query, record) {
	// Each name's chances, in per cent as the table rounds them, of the
	// outcome under each post.
	const chances = state.ladder.compose(['--odds', '--at=@0',
		...argumentsOf(query).filter((arg) => !arg.startsWith('--at='))]).odds;
	// A name's chance of an outcome that stands under several posts is
	// its chance of any of them.
	let worst = null;
	record.outcomes.forEach((outcome, post) => {
		if (outcome === '-' || record.outcomes.indexOf(outcome) !== post)
			return;
		const column = chances.map((row) => row.reduce((sum, chance, under) =>
			(record.outcomes[under] === outcome ? sum + chance : sum), 0));
		const most = column.indexOf(Math.max(...column));
		const least = column.indexOf(Math.min(...column));
		const ratio = column[least] > 0 ? column[most] / column[least] : Infinity;
		if (!worst || ratio > worst.ratio)
			worst = { ratio, outcome, most: record.names[most], least: record.names[least], chance: column[most] };
	});
	if (!worst)
		return n_('With %d row some names are likelier than others to get the same outcome.',
			'With %d rows some names are likelier than others to get the same outcome.', record.rows);
	const outcome = shownOutcome(worst.outcome, query.has('winners'));
	if (worst.ratio === Infinity)
		return n_('With %d row %s has a %s %% chance to get %s, and %s almost none.',
			'With %d rows %s has a %s %% chance to get %s, and %s almost none.', record.rows, worst.most,
			worst.chance.toFixed(2), outcome, worst.least);
	return n_('With %d row %s is %d× likelier than %s to get %s.', 'With %d rows %s is %d× likelier than %s to get %s.',
		record.rows, worst.most, Math.round(worst.ratio), worst.least, outcome);
}

// The advice's buttons: each changes the form as it says, and draws.
function listenToAdvice() {
	const takeAdvice = (change) => {
		change();
		byId('advice').hidden = true;
		byId('setup').requestSubmit();
	};
	byId('advice-fair').addEventListener('click', () => takeAdvice(() => {
		byId('shuffle').checked = true;
	}));
	byId('advice-winner').addEventListener('click', () => takeAdvice(() => {
		byId('preset').value = 'winners';
		byId('winners').value = '1';
		byId('winners').hidden = false;
	}));
	byId('advice-order').addEventListener('click', () => takeAdvice(() => {
		byId('preset').value = 'order';
	}));
	byId('advice-anyway').addEventListener('click', () => {
		byId('advice').hidden = true;
		startDraw(queryOfForm());
	});
}
