// The page around ladder-play's draw.  The draw itself (the rungs, the
// results, the odds, the text a terminal's pipe gets, the refusals) comes
// from the WebAssembly module, built from the same C++ as the program; this
// script only turns the query string into its arguments and presents what
// comes back.
'use strict';

(function () {
	const svgNS = 'http://www.w3.org/2000/svg';
	const cjk = /[\p{Script=Hangul}\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}]/u;
	const byId = (id) => document.getElementById(id);
	// The reader's language, one of the catalogue's (po/LINGUAS, built into
	// messages.js) or English: as the address says (lang=, which the
	// switch sets and the address keeps), or else as the browser prefers.
	// Its table comes from the same catalogue as the module's messages;
	// English is the messages themselves.
	const languages = typeof ladderMessages === 'object' ? ladderMessages : {};
	const language = languageOf(new URLSearchParams(location.search));
	const messages = languages[language] || {};
	const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');
	let ladder = null; // the calls into the WebAssembly module, once loaded
	let current = null; // what is drawn: { record, text, shown, winners, order, typed, title, me }
	let timers = [];
	const pending = new Map(); // path -> what shows it whole, while it runs down
	let onScreen = null; // waits for the ladder to be seen before revealing it
	// The least scale the ladder is shown at: 60 units, a post's column,
	// make 45 px, over the 44 px that a finger needs with room for the
	// browser's rounding.
	const minimumScale = 45 / 60;

	function setState(state) {
		document.body.dataset.state = state;
	}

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
	function shownOutcome(outcome, winners = current?.winners) {
		if (outcome === '-')
			return t('-');
		return winners && outcome === 'winner' ? t('winner') : outcome;
	}

	// The query string, as ladder-play's arguments: the contract that share
	// links and other pages rely on.  A words draw reads no clock: its
	// words, given or still to come, are its seed.
	// The query's keys that are options of their own, with the option each
	// makes of its value.
	const optionOf = [
		['rows', (value) => `--rows=${value}`],
		['fair', (value) => (value === '' ? '--fair' : `--fair=${value}`)],
		['shuffle', () => '--shuffle'],
		['winners', (value) => `--winners=${value}`],
		['order', () => '--order'],
		['round', (value) => `--round=${value}`],
		['silent', (value) => `--silent=${value}`],
		['deadline', (value) => `--deadline=${value}`],
	];

	function argumentsOf(query, byWords = query.has('word')) {
		const args = [];
		const at = query.get('at');
		if (at !== null || !byWords)
			args.push('--at=' + (at ?? '@' + Math.floor(Date.now() / 1000)));
		for (const [key, option] of optionOf)
			if (query.has(key))
				args.push(option(query.get(key)));
		args.push(...query.getAll('outcome').flatMap((outcome) => ['-o', outcome]));
		args.push(...query.getAll('word').flatMap((word) => ['-w', word]));
		args.push('--', ...query.getAll('name'));
		return args;
	}

	// The draw the arguments ask for, as the page shows it, or the
	// refusal.
	function compose(args, chat) {
		const drawn = ladder.compose(args, chat);
		if (drawn.status !== 0)
			return { error: drawn.error, about: drawn.about };
		const lines = (text) => text.split('\n').filter((line) => line !== '');
		return {
			text: drawn.text,
			notes: lines(drawn.notes),
			record: JSON.parse(drawn.json),
			rungs: lines(drawn.rungs).map(Number),
			// Each path's post from the top and below every row, as traced
			// by the module.
			routes: lines(drawn.routes).map((line) => line.split(' ').map(Number)),
			// Each name, then each outcome, as the picture shows it, with
			// the terminal columns it takes.
			labels: lines(drawn.labels).map((line) => ({
				columns: Number(line.split('\t')[0]),
				shown: line.slice(line.indexOf('\t') + 1),
			})),
		};
	}

	// A colour of its own for each of up to 50 paths: hues a golden angle
	// apart, darker on a light page and lighter on a dark one (page.css).
	function hueOf(path) {
		return Math.round((path * 137.508) % 360);
	}

	function element(name, attributes, parent) {
		const node = document.createElementNS(svgNS, name);
		for (const [key, value] of Object.entries(attributes))
			node.setAttribute(key, value);
		if (parent)
			parent.appendChild(node);
		return node;
	}

	// Where everything of the ladder goes, in units that the page scales to
	// its width.  Past eight posts the labels stand on end, and grow with
	// the ladder, which the page shrinks to its width; before, the posts
	// stand far enough apart for the longest label, unless that makes the
	// ladder wider than eight posts of 60 units, which a 360 px phone
	// shows whole at the least scale: then the labels stand on end too, so
	// that five friends with "아메리카노 쏘기" fit a phone.
	function layoutOf(record, rungs, labels) {
		const posts = record.posts;
		const rows = rungs.length;
		// A terminal column is about six tenths of the font's size.
		const longest = Math.max(...labels.map((label) => label.columns));
		const level = Math.max(60, Math.ceil(longest * 17 * 0.62) + 14);
		const upright = posts > 8 || posts * level > 8 * 60;
		// A few names on end have their posts' 60 units to themselves, and
		// take a larger font, 15 px at the least scale.
		const font = posts > 8 ? Math.min(54, 9 + posts) : upright ? 20 : 17;
		const pitch = upright ? 60 : level;
		// Labels on end take the room of the longest, so that none is cut;
		// the band is at least 60 units, 44 px at the least scale the page
		// shows the ladder at (minimumScale), so that a name is always big
		// enough to tap.
		const band = Math.max(60, upright ? Math.ceil(font * 0.62 * longest) + 16 : 46);
		const step = Math.max(1.5, Math.min(22, 1600 / rows));
		const top = band;
		return {
			posts, rows, upright, font, band, step, top, pitch,
			height: top + (rows + 1) * step,
			width: posts * pitch,
			x: (post) => post * pitch + pitch / 2,
			y: (row) => top + (row + 0.5) * step,
		};
	}

	// The posts and every rung, as one path.
	function frameOf({ posts, top, height, x, y }, rungs) {
		let frame = '';
		for (let post = 0; post < posts; ++post)
			frame += `M${x(post)} ${top}V${height}`;
		rungs.forEach((row, index) => {
			for (let post = 0; post < posts - 1; ++post)
				if (Math.floor(row / 2 ** post) % 2 === 1)
					frame += `M${x(post)} ${y(index)}H${x(post + 1)}`;
		});
		return frame;
	}

	// A path's route down, as one path: down its post, across each rung.
	function routeOf({ top, height, x, y }, route, path) {
		let d = `M${x(path)} ${top}`;
		route.forEach((post, index) => {
			if (index > 0 && post !== route[index - 1])
				d += `V${y(index - 1)}H${x(post)}`;
		});
		return d + `V${height}`;
	}

	// The ladder as SVG: the rungs as one path, each route as one path, so
	// that 50 names by 1,065 rows are a few dozen elements rather than tens
	// of thousands.
	function drawLadder(record, rungs, routes, labels) {
		const layout = layoutOf(record, rungs, labels);
		const { posts, rows, upright, font, band, step, top, pitch, height, width, x } = layout;
		const svg = element('svg', {
			viewBox: `0 0 ${width} ${height + band}`,
			width: width * 1.3,
			role: 'img',
			'aria-labelledby': 'ladder-title',
			class: upright ? 'upright' : '',
			// Lines thin out as rows crowd together, so that routes stay
			// apart.  The ladder never shrinks below the scale at which a
			// post's column is 44 px wide and its label readable: past
			// that the page scrolls it sideways.
			style: `--font: ${font}px; --route: ${Math.min(5, step * 0.5)}px; --frame-width: ${Math.min(2, step * 0.3)}px; ` +
				`min-width: ${Math.ceil(width * minimumScale)}px`,
		});
		element('title', { id: 'ladder-title' }, svg).textContent =
			n_('A ladder of %d row and %d posts; the results are listed below it.',
				'A ladder of %d rows and %d posts; the results are listed below it.', rows, posts);
		element('path', { d: frameOf(layout, rungs), class: 'frame' }, svg);
		// Each name's column above the ladder answers a tap, however small
		// its label.
		const targets = record.names.map((name, post) => element('rect', {
			x: x(post) - pitch / 2, y: 0, width: pitch, height: band, class: 'target', 'aria-hidden': 'true',
		}, svg));
		const paths = routes.map((route, path) => element('path', {
			d: routeOf(layout, route, path),
			class: 'route',
			pathLength: '1',
			style: `--hue: ${hueOf(path)}`,
			'data-revealed': 'false',
		}, svg));

		// Standing on end, Hangul and other CJK labels stay upright, one
		// character below another, as they are written; others lie on
		// their side.
		const label = (text, shown, post, baseline, cls, measured = shown) => {
			const node = element('text', { x: x(post), y: baseline, class: cls }, svg);
			if (upright && cjk.test(measured))
				node.classList.add('vertical');
			else if (upright)
				node.setAttribute('transform', `rotate(-90 ${x(post)} ${baseline})`);
			node.textContent = shown;
			if (shown !== text)
				element('title', {}, node).textContent = text;
			return node;
		};
		const names = record.names.map((name, post) => {
			const node = label(name, labels[post].shown, post, upright ? top - 10 : 30, 'name');
			node.setAttribute('tabindex', '0');
			node.setAttribute('role', 'button');
			node.setAttribute('aria-label', t('Reveal the path of %s', name));
			node.style.setProperty('--hue', hueOf(post));
			return node;
		});
		// The outcomes stay covered until a path arrives, so that nobody
		// can trace a name down to one before the reveal.
		const outcomes = record.outcomes.map((outcome, post) => {
			const node = label('?', '?', post, upright ? height + 10 : height + 30, 'outcome', labels[posts + post].shown);
			node.dataset.shown = labels[posts + post].shown;
			node.dataset.whole = outcome;
			return node;
		});
		return { svg, paths, names, targets, outcomes };
	}

	// Stops the reveal where it is: paths running down are shown whole, the
	// others stay hidden.
	function stopReveal() {
		if (onScreen) {
			onScreen.disconnect();
			onScreen = null;
		}
		timers.forEach(clearTimeout);
		timers = [];
		for (const finish of [...pending.values()])
			finish();
	}

	// Shows one path, its name, its outcome and its line in the results.
	function uncover(node) {
		if (node.classList.contains('revealed'))
			return;
		node.textContent = node.dataset.shown;
		if (node.dataset.shown !== node.dataset.whole)
			element('title', {}, node).textContent = node.dataset.whole;
		node.classList.add('revealed');
	}

	function reveal(path, duration) {
		const shown = current.shown;
		const route = shown.paths[path];
		if (route.dataset.revealed !== 'false')
			return;
		route.style.setProperty('--duration', `${duration}ms`);
		route.dataset.revealed = 'running';
		const end = current.record.result[path].post;
		const finish = () => {
			pending.delete(path);
			route.dataset.revealed = 'true';
			shown.names[path].classList.add('revealed');
			uncover(shown.outcomes[end]);
			shown.outcomes[end].style.setProperty('--hue', hueOf(path));
			showResults();
			if (shown.paths.every((each) => each.dataset.revealed === 'true'))
				makeCard(current);
		};
		pending.set(path, finish);
		if (duration === 0)
			finish();
		else
			timers.push(setTimeout(finish, duration));
	}

	// Starts the reveal once the ladder is on screen, where the players
	// look (its edge at the foot of the screen is not yet), and at once
	// where motion is unwanted.
	function revealWhenSeen() {
		stopReveal();
		if (reducedMotion.matches || !('IntersectionObserver' in window)) {
			revealAll(false);
			return;
		}
		onScreen = new IntersectionObserver((entries) => {
			if (entries.some((entry) => entry.isIntersecting))
				revealAll(false);
		}, { rootMargin: '0px 0px -25% 0px' });
		onScreen.observe(byId('ladder'));
	}

	function revealAll(together) {
		stopReveal();
		const posts = current.record.posts;
		if (reducedMotion.matches) {
			for (let path = 0; path < posts; ++path)
				reveal(path, 0);
			return;
		}
		// One at a time, at most eight seconds in all, as on a terminal.
		const each = together ? 2000 : Math.min(1200, 8000 / posts);
		for (let path = 0; path < posts; ++path) {
			if (together)
				reveal(path, each);
			else
				timers.push(setTimeout(() => reveal(path, each), path * each));
		}
	}

	// Where a draw's link leads: the page itself, which draws it again from
	// the query alone, wherever the page was opened (a room's address
	// included, whose room need not last).
	function drawAddress() {
		return room ? new URL(`${base}/`, location.href).href : location.href.split(/[?#]/)[0];
	}

	function shareLink(record, query) {
		const link = new URLSearchParams();
		if (query.has('lang'))
			link.set('lang', query.get('lang'));
		if (record.time !== null)
			link.set('at', record.time);
		for (const [key] of optionOf)
			if (query.has(key))
				link.set(key, query.get(key));
		for (const name of record.names)
			link.append('name', name);
		for (const outcome of query.getAll('outcome'))
			link.append('outcome', outcome);
		for (const word of record.words || [])
			link.append('word', word);
		// The bet's name rides along in the link, never in the arguments:
		// what a words draw hashes stays the same with or without it.
		if (query.has('title'))
			link.set('title', query.get('title'));
		return `${drawAddress()}?${link}`;
	}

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
		pending.clear();
		forgetCard();
		byId('error').textContent = '';
		plainDraw();
		const { record, rungs, routes, labels, text } = drawn;
		const shown = drawLadder(record, rungs, routes, labels);
		current = { record, text, shown, winners: query.has('winners'), order: query.has('order'),
			typed: query.getAll('outcome'), title: query.get('title') ?? '', me };
		byId('ladder').replaceChildren(shown.svg);
		byId('draw-heading').textContent = current.title || t('The draw');
		showResults();
		// The text ends with the odds line and the audit line, after a
		// blank line; a words draw lists the words between them, for each
		// player to find their own.  Found by place, in any language.
		const tail = text.slice(text.lastIndexOf('\n\n') + 2);
		// A number keeps its per cent sign on its line (the text view
		// keeps the program's bytes).
		byId('odds').textContent = tail.slice(0, tail.indexOf('\n') + 1).replace(/(\d) %/gu, '$1\u00A0%');
		showAudit(tail.slice(tail.indexOf('\n') + 1), record.time);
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

	// The results as people read them: each outcome that is not a blank
	// with the names that got it, in the order the outcomes were typed (an
	// order's places from the first), then the blanks in one line, then
	// the names whose paths are still to come.  A 3-in-30 draw's winners
	// are its first line, not three lines lost among thirty.
	function resultGroups(drawn, revealed = () => true) {
		const { record, order, typed } = drawn;
		const rank = (outcome) => {
			if (order)
				return Number(outcome);
			const at = typed.indexOf(outcome);
			return at >= 0 ? at : typed.length + record.outcomes.indexOf(outcome);
		};
		const byOutcome = new Map();
		const blanks = [];
		const waiting = [];
		record.result.forEach((entry, path) => {
			if (!revealed(path))
				waiting.push(entry.name);
			else if (entry.outcome === '-')
				blanks.push(entry.name);
			else
				byOutcome.set(entry.outcome, [...byOutcome.get(entry.outcome) ?? [], entry.name]);
		});
		const groups = [...byOutcome].sort(([one], [other]) => rank(one) - rank(other))
			.map(([outcome, names]) => ({ kind: 'outcome', label: order ? t('No. %s', outcome) : shownOutcome(outcome), names }));
		if (blanks.length > 0)
			groups.push({ kind: 'blank', label: t('Blank'), names: blanks });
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
		const paths = current.shown.paths;
		const groups = resultGroups(current, (path) => paths[path].dataset.revealed === 'true');
		byId('results').replaceChildren(...groups.map((group) => {
			const item = document.createElement('li');
			item.className = group.kind;
			const names = group.names.map((name) => {
				if (name !== current.me)
					return name;
				const mine = document.createElement('strong');
				mine.className = 'mine';
				mine.textContent = t('%s (you)', name);
				return mine;
			});
			item.append(t('%s: ', group.label));
			names.forEach((name, at) => item.append(...(at > 0 ? [t(', ')] : []), name));
			return item;
		}));
	}

	// A ladder wider than the screen scrolls sideways within its box, and
	// says so: a phone shows no scroll bar until the ladder is touched.
	function sayWhetherItScrolls() {
		const box = byId('ladder');
		byId('ladder-scroll').hidden = box.scrollWidth <= box.clientWidth + 1;
	}

	// A room's draw shows its result first, its record and a new round for
	// the same people, which drawRoom() adds after show(); any other draw
	// has none of them.
	function plainDraw() {
		byId('ladder').after(byId('results-heading'), byId('results'));
		byId('room-record').hidden = true;
		byId('again').hidden = true;
		byId('edit').hidden = false;
		if (!room)
			byId('dropped').hidden = true;
	}

	// A time as the reader reads one: local, in their language's form
	// ("2026년 12월 16일 오후 4:19:44"), to the second, as a draw is.
	function localTime(iso) {
		return new Intl.DateTimeFormat(language, { dateStyle: 'long', timeStyle: 'medium' }).format(new Date(iso));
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
			item.textContent = line;
			return;
		}
		const shown = document.createElement('time');
		shown.dateTime = time;
		shown.title = time;
		shown.textContent = localTime(time);
		item.replaceChildren(line.slice(0, at), shown, line.slice(at + time.length));
	}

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
		const choices = ladder.silentChoices(argumentsOf(query, true));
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
		current = null;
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

	// Copies text for a chat: through the clipboard where the page may, or
	// through a selection where it may not (outside a secure context).
	async function copy(text, said, where = 'copied') {
		let done = false;
		try {
			await navigator.clipboard.writeText(text);
			done = true;
		} catch {
			const scratch = document.createElement('textarea');
			scratch.value = text;
			scratch.setAttribute('readonly', '');
			scratch.className = 'offscreen';
			document.body.append(scratch);
			scratch.select();
			done = document.execCommand('copy');
			scratch.remove();
		}
		byId(where).textContent = done ? said : t('The browser would not copy: select the text and copy it yourself.');
	}

	// The results as a chat shows them well: a title line, the groups as
	// the page shows them, then the link.  The player's own name is not
	// marked: "(you)" would name whoever reads the chat.
	function resultsText() {
		const lines = resultGroups(current).map(groupLine);
		return `${titleOf(current)}\n${lines.join('\n')}\n\n${byId('share').href}\n`;
	}

	// The bet's name, as the host gave it, or the page's.
	function titleOf(drawn) {
		return drawn.title || t('Ladder lottery');
	}

	// After a draw the form folds into a line that says what was drawn,
	// so that the draw, not the form, fills a phone's screen.
	function summaryOf({ names, outcomes, rows, shuffle }, winners) {
		const parts = [names.join(', ')];
		const shown = [...new Set(outcomes.filter((outcome) => outcome !== '-')
			.map((outcome) => shownOutcome(outcome, winners)))];
		if (shown.length > 0)
			parts.push(shown.join(', '));
		parts.push(shuffle ? n_('%d row, outcomes placed by the draw', '%d rows, outcomes placed by the draw', rows)
			: n_('%d row', '%d rows', rows));
		return parts.join(' · ');
	}

	function fold(record) {
		byId('summary-text').textContent = [current.title, summaryOf(record, current.winners)].filter(Boolean).join(' · ');
		byId('setup').hidden = true;
		byId('summary').hidden = false;
	}

	function unfold() {
		byId('setup').hidden = false;
		byId('summary').hidden = true;
	}

	// The result card: the finished ladder, the results and the link, as
	// a PNG for a chat, drawn in the browser from the ladder's own SVG.
	// An SVG shown as an image sees no style sheet, so each of its
	// elements carries the styles it is shown with.
	const cardStyles = ['fill', 'stroke', 'stroke-width', 'stroke-linejoin', 'font-size', 'font-weight', 'font-family',
		'text-anchor', 'dominant-baseline', 'writing-mode', 'text-orientation', 'text-decoration'];
	let card = null; // { url, file } of the card made for the draw shown

	function forgetCard() {
		if (card)
			URL.revokeObjectURL(card.url);
		card = null;
		byId('card').hidden = true;
		byId('card').removeAttribute('href');
		byId('share-card').hidden = true;
	}

	function cardText(parent, x, y, size, colour, text, weight = 400) {
		const node = element('text', { x, y, fill: colour, 'font-size': size, 'font-weight': weight }, parent);
		node.style.fontFamily = getComputedStyle(document.body).fontFamily;
		node.textContent = text;
		return node;
	}

	// A text's terminal columns, near enough to wrap a line: a wide
	// character takes two.
	function columnsOf(text) {
		let columns = 0;
		for (const character of text)
			columns += /[\p{Script=Hangul}\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\uFF00-\uFFEF]/u.test(character) ? 2 : 1;
		return columns;
	}

	function cardOf(drawn) {
		const { shown } = drawn;
		const ladderCopy = shown.svg.cloneNode(true);
		const originals = shown.svg.querySelectorAll('*');
		ladderCopy.querySelectorAll('*').forEach((node, index) => {
			const style = getComputedStyle(originals[index]);
			for (const property of cardStyles)
				node.style.setProperty(property, style.getPropertyValue(property));
		});
		for (const node of ladderCopy.querySelectorAll('.route'))
			node.style.strokeDashoffset = '0';
		for (const node of ladderCopy.querySelectorAll('.target'))
			node.remove();
		const page = getComputedStyle(document.body);
		const [, , boxWidth, boxHeight] = ladderCopy.getAttribute('viewBox').split(' ').map(Number);
		const width = 1080;
		const margin = 40;
		const scale = Math.min((width - 2 * margin) / boxWidth, 1400 / boxHeight);
		// The results as the page groups them, each group's names wrapped
		// to the card's width (a terminal column about 15 px at 28 px, a
		// wide character two).
		const resultLines = resultGroups(drawn).flatMap((group) => {
			const lines = [];
			let line = t('%s: ', group.label);
			group.names.forEach((name, at) => {
				const named = name === drawn.me ? t('%s (you)', name) : name;
				const next = line + (at > 0 ? t(', ') : '') + named;
				if (at > 0 && columnsOf(next) > 64) {
					lines.push(line + t(', ').trimEnd());
					line = `    ${named}`;
				} else {
					line = next;
				}
			});
			return [...lines, line];
		});
		// The link as people read it, its names not percent-encoded, in
		// lines that fit the card.
		let link = byId('share').href;
		try {
			link = decodeURI(link);
		} catch {
			// A link that does not decode is shown as it is.
		}
		const linkLines = link.match(/.{1,64}/gu);
		const ladderTop = 90;
		const resultsTop = ladderTop + boxHeight * scale + 60;
		const height = resultsTop + resultLines.length * 40 + 30 + linkLines.length * 28 + margin;
		const root = element('svg', { width, height, viewBox: `0 0 ${width} ${height}` });
		element('rect', { width, height, fill: page.backgroundColor }, root);
		cardText(root, margin, 60, 34, page.color, titleOf(drawn), 700);
		ladderCopy.setAttribute('x', (width - boxWidth * scale) / 2);
		ladderCopy.setAttribute('y', ladderTop);
		ladderCopy.setAttribute('width', boxWidth * scale);
		ladderCopy.setAttribute('height', boxHeight * scale);
		ladderCopy.removeAttribute('style');
		root.appendChild(ladderCopy);
		resultLines.forEach((line, index) => cardText(root, margin, resultsTop + index * 40, 28, page.color, line,
			index === 0 ? 700 : 400));
		linkLines.forEach((line, index) => cardText(root, margin, resultsTop + resultLines.length * 40 + 30 + index * 28,
			20, page.color, line));
		return { svg: new XMLSerializer().serializeToString(root), width, height };
	}

	async function makeCard(drawn) {
		const { svg, width, height } = cardOf(drawn);
		const source = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
		try {
			const image = new Image();
			image.src = source;
			await image.decode();
			const canvas = document.createElement('canvas');
			canvas.width = width;
			canvas.height = height;
			canvas.getContext('2d').drawImage(image, 0, 0);
			const png = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
			// A later draw may have replaced this one meanwhile.
			if (png === null || current !== drawn)
				return;
			forgetCard();
			const name = `ladder-${drawn.record.seed}.png`;
			card = { url: URL.createObjectURL(png), file: new File([png], name, { type: 'image/png' }) };
			const link = byId('card');
			link.href = card.url;
			link.download = name;
			link.hidden = false;
			byId('share-card').hidden = !(navigator.canShare && navigator.canShare({ files: [card.file] }));
		} finally {
			URL.revokeObjectURL(source);
		}
	}

	async function shareCard() {
		try {
			await navigator.share({ files: [card.file], title: document.title, text: byId('share').href });
		} catch (error) {
			if (error.name !== 'AbortError')
				byId('copied').textContent = t('The card could not be shared: download it instead.');
		}
	}

	// The phone's own share sheet where there is one, the link copied
	// where there is not; never a reload of the page.
	async function shareDraw(event) {
		event.preventDefault();
		const url = byId('share').href;
		if (navigator.share) {
			try {
				await navigator.share({ title: document.title, url });
				return;
			} catch (error) {
				if (error.name === 'AbortError')
					return;
			}
		}
		await copy(url, t('Link copied.'));
	}

	function drawQuery(query, chat) {
		closeRounds();
		const record = show(query, chat);
		history.pushState(null, '', record ? shareLink(record, query) : `?${query}`);
	}

	// Whether the query makes a words draw, as ladder-play would check it
	// before asking anyone for a word; shows the refusal when it does not.
	function wordsDrawOf(query) {
		const statement = ladder.statement(argumentsOf(query, true));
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
			const fault = ladder.wordFault(word);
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

	// Random bytes in lowercase hex, from the browser's own source.
	const randomHex = (count) => Array.from(crypto.getRandomValues(new Uint8Array(count)),
		(byte) => byte.toString(16).padStart(2, '0')).join('');

	// Random lowercase letters and digits, from the browser's own source.
	function randomText(length) {
		const letters = 'abcdefghijkmnpqrstuvwxyz23456789';
		return Array.from(crypto.getRandomValues(new Uint8Array(length)), (byte) => letters[byte % 32]).join('');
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
		const made = ladder.reveal(argumentsOf(query, true), kept.secret, lines);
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
		const made = ladder.withdraw(argumentsOf(query, true), kept.secret, []);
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
		const key = chatKey(round, ladder.sha256Hex(ladder.statement(argumentsOf(query, true)).text));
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
			const made = ladder.commit(argumentsOf(query, true), select.value, randomHex(16), randomHex(32),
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

	// A room of ladder-room: the players draw together, each from their own
	// phone.  The page opens the room with the setup's statement, makes its
	// player's lines with the module as ladder-play --commit does, posts
	// them, hears every line the room takes over a WebSocket, reveals by
	// itself once everyone has committed, and draws, checking every line,
	// once everyone has revealed.  The secret line (salt, signing seed and
	// word) stays in this browser (localStorage) until the draw, so that a
	// reload or a dropped connection resumes.  The page trusts the room's
	// server with nothing it cannot check: the secret is kept under the
	// room and the digest of the statement it was made for, and signs one
	// set of commitments, the first it is revealed against (see
	// postWhatIsDue).
	// A room's address ends in /r/ID.
	const roomPattern = /^(.*)\/r\/([0-9a-f]{32})$/;
	const roomAddress = roomPattern.exec(location.pathname);
	let room = null; // { id, path, query, statementLines, digest, lines, socket, posting, done }

	// Where the rooms are: the folder of the page, or of the room it was
	// opened at, as the page was loaded.
	const base = roomAddress ? roomAddress[1] : location.pathname.slice(0, location.pathname.lastIndexOf('/'));
	const roomsBase = () => base;

	// The link to a room carries its round, which the page that opened it
	// drew: a page opened from the link refuses a room whose statement
	// names another round, whatever its server shows.  It carries the
	// bet's name too, which is no part of the statement, so that every
	// player sees it.
	function roomLink(id, query) {
		const link = new URL(`${roomsBase()}/r/${id}`, location.href);
		for (const key of ['round', 'title'])
			if (query.get(key))
				link.searchParams.set(key, query.get(key));
		const lang = new URLSearchParams(location.search).get('lang');
		if (lang)
			link.searchParams.set('lang', lang);
		return link.href;
	}

	async function openRoom(query) {
		// A round of its own, 128 random bits: no other room's lines, nor
		// any transcript made before, can count in this one.
		query.set('round', randomHex(16));
		if (!wordsDrawOf(query))
			return;
		const statement = ladder.statement(argumentsOf(query, true)).text;
		let answer = null;
		try {
			answer = await fetch(`${roomsBase()}/rooms`, { method: 'POST', body: statement });
		} catch {
			// Said below.
		}
		const where = answer && answer.status === 201 ? roomPattern.exec(answer.headers.get('Location') || '') : null;
		if (!where) {
			showError(answer && answer.status === 400 ? (await answer.text()).trim()
				: t('No room server answered: drawing together needs the page served by ladder-room.'));
			return;
		}
		history.pushState(null, '', roomLink(where[2], query));
		enterRoom(where[2]);
	}

	// This browser's part in a room: { name, commit, secret, commitment,
	// key, signed }, the lines the module made (ladder.commit), and the
	// fingerprint of the one set of commitments it signed its reveal
	// against, once it has.  It is kept under the room and the statement's
	// digest, so that a server that shows another statement after a reload
	// finds no secret to reveal.
	const pledgePrefix = (id) => `ladder-room-${id}-`;
	const pledgeKey = () => pledgePrefix(room.id) + room.digest;
	function pledgeOf() {
		try {
			return JSON.parse(localStorage.getItem(pledgeKey()));
		} catch {
			return null;
		}
	}

	function keepPledge(pledge) {
		localStorage.setItem(pledgeKey(), JSON.stringify(pledge));
	}

	// Whether this browser keeps a secret for the room under another
	// statement than the one it shows now.
	function pledgedElsewhere() {
		return Object.keys(localStorage).some((key) => key.startsWith(pledgePrefix(room.id)) && key !== pledgeKey());
	}

	async function enterRoom(id) {
		closeRounds();
		// On a phone the room, not the game's introduction, fills the screen.
		byId('intro').hidden = true;
		byId('setup').hidden = true;
		byId('summary').hidden = true;
		byId('draw').hidden = true;
		byId('error').textContent = '';
		setState('room');
		const path = `${roomsBase()}/r/${id}`;
		let transcript = null;
		try {
			const answer = await fetch(`${path}/transcript`);
			transcript = answer.ok ? await answer.text() : null;
		} catch {
			// Said below.
		}
		if (transcript === null) {
			roomGone();
			return;
		}
		// The statement, then the lines the room took.
		const all = transcript.split('\n').slice(0, -1);
		const first = all.findIndex((line) => /^(commit|reveal)[ :]/u.test(line));
		const statementLines = first < 0 ? all : all.slice(0, first);
		const read = ladder.statementQuery(statementLines.map((line) => `${line}\n`).join(''));
		if (read.status !== 0) {
			showError(read.error);
			return;
		}
		const query = read.query;
		const statement = statementLines.map((line) => `${line}\n`).join('');
		room = { id, path, query, statementLines, digest: ladder.sha256Hex(statement), lines: first < 0 ? [] : all.slice(first),
			socket: null, posting: new Set(), done: false, withdrawing: false };
		showRoomParts(['room-join', 'room-form', 'room-setup', 'room-round', 'room-rule'],
			['room-gone', 'room-confirm', 'room-undo', 'room-missing']);
		showRoomSetup(query);
		byId('room-round').textContent = t('Round %s', query.get('round') ?? '-');
		byId('room-alert').textContent = '';
		byId('room').hidden = false;
		const refusal = roomRefusal(query);
		if (refusal) {
			byId('room-form').hidden = true;
			showRoomError(refusal);
			return;
		}
		const select = byId('room-name');
		select.replaceChildren(new Option(t('Choose your name'), ''), ...query.getAll('name').map((name) => new Option(name, name)));
		const chosen = new URLSearchParams(location.search).get('as');
		if (query.getAll('name').includes(chosen))
			select.value = chosen;
		showRoomCode(path, roomLink(id, query));
		listenToRoom();
		advanceRoom();
	}

	// Says what the room draws: the bet's name, which only its link
	// carries (it is no part of the statement), then the names, outcomes
	// and rows, as the folded form says them.  The bet's name joins the
	// room's query, for the draw to show.
	function showRoomSetup(query) {
		const title = new URLSearchParams(location.search).get('title');
		if (title)
			query.set('title', title);
		const outcomes = query.has('winners') ? Array(Number(query.get('winners'))).fill('winner') : query.getAll('outcome');
		const summary = summaryOf({ names: query.getAll('name'), outcomes, rows: Number(query.get('rows')),
			shuffle: query.has('shuffle') }, query.has('winners'));
		byId('room-setup').textContent = [title, summary].filter(Boolean).join(' · ');
	}

	// Shows some parts of the room's section and hides others, its status
	// said afresh.
	function showRoomParts(shown, hidden) {
		for (const part of shown)
			byId(part).hidden = false;
		for (const part of hidden)
			byId(part).hidden = true;
		byId('room-status').textContent = '';
	}

	// The room is gone (rooms last seven days), or its server does not
	// answer: said in the reader's language, with the way to a new draw.
	function roomGone() {
		showRoomParts(['room-gone'], ['room-join', 'room-form', 'room-setup', 'room-round', 'room-rule', 'room-undo',
			'room-missing']);
		byId('room-players').replaceChildren();
		const lang = new URLSearchParams(location.search).get('lang');
		byId('room-new').href = `${base}/${lang ? `?lang=${lang}` : ''}`;
		byId('room').hidden = false;
		showRoomError(t('There is no such room: rooms last seven days.'));
	}

	// Why the page takes no part in the room its server shows, or null: the
	// room names another round than its link, or this browser committed to
	// another statement in it.
	function roomRefusal(query) {
		const linked = new URLSearchParams(location.search).get('round');
		if (linked !== null && linked !== query.get('round'))
			return t('This room is not the one its link was made for: the link names round %s, the room round %s.',
				linked, query.get('round') ?? '-');
		if (pledgedElsewhere())
			return t('This room shows another setup than the one you committed to: your word stays secret.');
		return null;
	}

	// The room's link as a QR code, for the phones around the table, drawn
	// by the room's server; the page goes on without it if none comes.
	async function showRoomCode(path, link) {
		const code = byId('room-code');
		code.hidden = true;
		try {
			const answer = await fetch(`${path}/qr`, { method: 'POST', body: link });
			if (!answer.ok)
				return;
			const image = new Image(160, 160);
			image.id = 'room-qr';
			image.alt = t('The room\'s link as a QR code');
			image.src = URL.createObjectURL(await answer.blob());
			image.onload = () => URL.revokeObjectURL(image.src);
			code.replaceChildren(image);
			code.hidden = false;
		} catch {
			// The link and its buttons are there all the same.
		}
	}

	// Where every player stands, by the room's own rules, which the module
	// applies (play::round): the commitment that counts now for each name,
	// who has revealed, who the deadline closed, whether every name has
	// committed and whether the lines settle the draw.
	function standings() {
		return ladder.standings(argumentsOf(room.query, true), room.lines);
	}

	function listenToRoom() {
		const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
		const socket = new WebSocket(`${scheme}//${location.host}${room.path}/events?after=${room.lines.length}`);
		room.socket = socket;
		socket.onmessage = (event) => {
			const space = event.data.indexOf(' ');
			const number = Number(event.data.slice(0, space));
			if (number === room.lines.length) {
				room.lines.push(event.data.slice(space + 1));
				advanceRoom();
			}
		};
		socket.onopen = () => {
			byId('room-status').textContent = '';
			advanceRoom();
		};
		socket.onclose = () => {
			if (room.socket !== socket || room.done)
				return;
			byId('room-status').textContent = t('The connection to the room was lost; trying again…');
			setTimeout(() => {
				if (room.socket === socket && !room.done)
					listenToRoom();
			}, 1000);
		};
	}

	async function postLine(line) {
		if (room.posting.has(line))
			return null;
		room.posting.add(line);
		try {
			const answer = await fetch(`${room.path}/lines`, { method: 'POST', body: line });
			const code = answer.headers.get('Ladder-Refusal');
			if (answer.status === 409 || answer.status === 400) {
				const said = refusalOf(code, (await answer.text()).trim());
				if (!lostTheName(line, code))
					showRoomError(said);
			}
			return answer.status;
		} catch {
			// The line goes again once the room is heard from again.
			return null;
		} finally {
			room.posting.delete(line);
		}
	}

	// Two people chose one name at once and the other's commitment came
	// first: this page's was never taken, so its secret is of no use, and
	// its player chooses again.  (A commitment in the player's name that
	// the room took from someone else after this page's own is another
	// matter: revealInRoom keeps the secret and says so.)
	function lostTheName(line, code) {
		const pledge = pledgeOf();
		if (code !== 'committed-already' || pledge === null || pledge.commit !== line)
			return false;
		localStorage.removeItem(pledgeKey());
		byId('room-name').value = '';
		showRoomError(t('Someone else committed as %s first: choose your name again.', pledge.name));
		advanceRoom();
		return true;
	}

	// The room's refusal in the reader's language, by the code the server
	// gives it (Ladder-Refusal), never by its English words; in English,
	// or for a code this page does not know, the server's own line.
	function refusalOf(code, line) {
		const refusals = {
			'other-setup': t('The line was made for another setup: other names, outcomes, rows or round.'),
			'not-a-line': t('The room takes only commit and reveal lines of its own names.'),
			'committed-already': t('Someone has committed under this name already.'),
			'reveal-too-early': t('Nobody may reveal until every player has committed.'),
			'invalid-word': t('The revealed word cannot be a word.'),
			'reveal-mismatch': t('The reveal does not match the commitment.'),
			'silent-past-deadline': t('The deadline has passed: this player stayed silent, and their part is closed.'),
			'unsigned-reveal': t('The reveal is not signed with the key of its commitment.'),
			'other-commitments': t('The reveal was made against other commitments than this room\'s.'),
			'withdraw-too-late': t('Everyone has committed: nobody may withdraw now.'),
			'nothing-to-withdraw': t('There is no commitment of yours to withdraw.'),
			'unsigned-withdrawal': t('The withdrawal is not signed with the key of the commitment.'),
			'no-silent-line-due': t('Nobody is silent: no deadline has closed anyone\'s part.'),
			'silent-line-is-the-rooms': t('Only the room says who stayed silent, once the time to reveal is up.'),
			'try-again': t('The room changed meanwhile: try again.'),
			'no-room': t('There is no such room: rooms last seven days.'),
		};
		if (language !== 'en' && refusals[code] === undefined)
			return t('The room refused the line.');
		return language === 'en' ? line : refusals[code];
	}

	// A room's refusals and warnings, shown in the room, where its player
	// is looking.
	function showRoomError(message) {
		byId('room-alert').textContent = message;
		setState('error');
		byId('room-alert').scrollIntoView({ block: 'center' });
	}

	// Names as the reader's language lists them: "Al, Bea and Cy".
	const listOf = (names) => new Intl.ListFormat(language, { type: 'conjunction' }).format(names);

	// Shows who has committed, who has revealed and who stayed silent, and
	// lets nobody choose a name that has committed.  A name chosen here
	// that someone commits to from another page meanwhile is chosen no
	// longer, and its player is told.
	function showStandings(standing) {
		byId('room-players').replaceChildren(...standing.players.map((one) => {
			const item = document.createElement('li');
			item.dataset.standing = one.revealed ? 'revealed' : one.silent ? 'silent'
				: one.commitment ? 'committed' : 'waiting';
			item.textContent = one.revealed ? t('%s has revealed', one.name) : one.silent ? t('%s stayed silent', one.name)
				: one.commitment ? t('%s has committed', one.name) : t('%s has not committed yet', one.name);
			return item;
		}));
		const select = byId('room-name');
		for (const option of select.options)
			option.disabled = standing.players.some((one) => one.name === option.value && one.commitment);
		if (select.selectedOptions[0]?.disabled) {
			const taken = select.value;
			select.value = '';
			byId('room-confirm').hidden = true;
			if (pledgeOf() === null)
				showRoomError(t('%s has just committed from another page: choose your name.', taken));
		}
	}

	// When the time to reveal is up, as this page reckons it: from when it
	// first saw every commitment in, which it keeps until the draw, so that
	// a reload keeps the time.  The server keeps its own clock, from the
	// last commitment it took; this page heard of it then or later, so the
	// time shown is never early.
	const closedKey = () => `ladder-closed-${room.id}`;
	function deadlineOf(standing) {
		if (!standing.committed || standing.deadline === undefined)
			return null;
		let since = Number(localStorage.getItem(closedKey()));
		if (!since) {
			since = Date.now();
			localStorage.setItem(closedKey(), String(since));
		}
		return new Date(since + Number(standing.deadline) * 1000);
	}

	// A time later today as the reader reads one ("오후 4:19"), or with its
	// date when it is not today.
	function localClock(when) {
		const today = when.toDateString() === new Date().toDateString();
		return new Intl.DateTimeFormat(language, today ? { timeStyle: 'short' } : { dateStyle: 'medium', timeStyle: 'short' })
			.format(when);
	}

	// The room's rule for silent players, in plain words, and once every
	// commitment is in, who has not revealed, until when, and what
	// happens then; with a reminder for the chat, and a word for a player
	// who looks from another device than the one they committed with.
	function showMissing(standing, pledge) {
		const outcome = standing.outcome === undefined ? '' : shownOutcome(standing.outcome, room.query.has('winners'));
		byId('room-rule').textContent = standing.deadline === undefined
			? t('This room has no time limit: it waits for every player to reveal.')
			: t('Once everyone has committed, each page has %s to reveal; then whoever has not revealed takes “%s”, and the draw goes on.',
				new Intl.NumberFormat(language, { style: 'unit', unit: 'minute', unitDisplay: 'long' })
					.format(Math.round(Number(standing.deadline) / 60)), outcome);
		const missing = standing.committed ? standing.players.filter((one) => !one.revealed && !one.silent) : [];
		byId('room-missing').hidden = missing.length === 0;
		if (missing.length === 0)
			return;
		const names = listOf(missing.map((one) => one.name));
		const due = deadlineOf(standing);
		byId('room-missing-text').textContent = due === null
			? t('Waiting for %s to reveal. This room has no time limit: it waits for them.', names)
			: t('Waiting for %s to reveal. If they have not by about %s, the draw goes on without them: each takes “%s”.',
				names, localClock(due), outcome);
		byId('room-elsewhere').hidden = pledge !== null;
		byId('room-remind').onclick = () => copy(due === null
			? t('%s: please open the room in the browser you committed with, so that it reveals your word: %s', names,
				roomLink(room.id, room.query))
			: t('%s: please open the room in the browser you committed with before %s, so that it reveals your word; after that you take “%s”: %s',
				names, localClock(due), outcome, roomLink(room.id, room.query)),
		t('Reminder copied: paste it in the chat.'), 'room-reminded');
	}

	// Posts this browser's commitment if the room lacks it, and its reveal
	// once everyone has committed.  The reveal is made by the module only
	// against the room's lines as this page holds them, with this page's
	// own commitment among them, and it is signed against one set of
	// commitments only: the first, recorded before the line goes out.  A
	// server that showed this page a decoy set first and the real one later
	// gets no second reveal.  A commitment in the player's name that is not
	// theirs leaves their secret kept: the player is told, and nothing is
	// revealed; once its maker withdraws it, the name is free and this
	// page's commitment goes in.
	function postWhatIsDue(standing, pledge) {
		const mine = standing.players.find((one) => one.name === pledge.name);
		const open = !room.socket || room.socket.readyState === WebSocket.OPEN;
		byId('room-undo').hidden = standing.committed || mine.commitment !== pledge.commitment;
		if (!mine.commitment) {
			byId('room-status').textContent = t('You have committed as %s. Keep this page: it reveals your word by itself once everyone has committed.',
				pledge.name);
			if (open)
				postLine(pledge.commit).then((status) => {
					const now = pledgeOf();
					if (status === 200 && now !== null && now.commit === pledge.commit && now.posted === false) {
						keepPledge({ ...now, posted: true });
						advanceRoom();
					}
				});
			return;
		}
		revealInRoom(pledge, mine.revealed, open);
	}

	// The reveal, once the module makes it and it is signed against the
	// set this page signed, if any; or what stands in the way, said.
	function revealInRoom(pledge, revealed, open) {
		const made = ladder.reveal(argumentsOf(room.query, true), pledge.secret, room.lines);
		if (made.why === 'waiting') {
			byId('room-status').textContent = t('You have committed as %s. Keep this page: it reveals your word by itself once everyone has committed.',
				pledge.name);
			return;
		}
		byId('room-status').textContent = '';
		if (made.why === 'taken') {
			nameTaken(pledge);
			return;
		}
		if (made.error !== undefined) {
			showRoomError(made.error);
			return;
		}
		if (pledge.signed && pledge.signed !== made.set) {
			showRoomError(t('The room showed this page other commitments than before: the players were shown ' +
				'different lines, so this page reveals nothing more.'));
			return;
		}
		// The line is kept with the set it was signed against: should the
		// room later say this player stayed silent, it is the proof that
		// they revealed.
		if (!pledge.signed)
			keepPledge({ ...pledge, signed: made.set, reveal: made.reveal });
		byId('room-status').textContent = t('Everyone has committed: the words are being revealed.');
		if (open && !revealed)
			postLine(made.reveal);
	}

	// Someone else's commitment counts in this page's player's name.  When
	// the room took this page's own commitment first, the secret is kept
	// and nothing revealed.  When it never did (the other page's came
	// first), nothing of it is in the room: once the room has answered
	// this page's own line, the player chooses again.
	function nameTaken(pledge) {
		if (pledge.posted !== false) {
			showRoomError(t('Someone else has committed as %s. This page keeps your word secret and reveals nothing.',
				pledge.name));
		} else if (!room.posting.has(pledge.commit)) {
			localStorage.removeItem(pledgeKey());
			byId('room-name').value = '';
			showRoomError(t('Someone else committed as %s first: choose your name again.', pledge.name));
			advanceRoom();
		}
	}

	// Does what is due whenever the room is heard from.
	function advanceRoom() {
		const standing = standings();
		if (standing.error !== undefined) {
			showRoomError(standing.error);
			return;
		}
		const pledge = pledgeOf();
		showStandings(standing);
		showMissing(standing, pledge);
		if (standing.complete) {
			drawRoom(standing, pledge);
			return;
		}
		// Once every name has committed nobody joins any more: what is
		// missing, not the invitation, is what the players need to see.
		byId('room-form').hidden = pledge !== null || room.withdrawing || standing.committed;
		byId('room-join').hidden = standing.committed;
		byId('room-undo').hidden = true;
		if (pledge !== null && !room.withdrawing)
			postWhatIsDue(standing, pledge);
		else if (pledge === null)
			byId('room-status').textContent = '';
	}

	// The name chosen is asked once more before anything is made: a
	// commitment in the wrong name costs everyone a withdrawal.
	function commitInRoom(event) {
		event.preventDefault();
		const name = byId('room-name').value;
		if (name === '') {
			showRoomError(t('Choose your name first.'));
			byId('room-name').focus();
			return;
		}
		byId('room-alert').textContent = '';
		setState('room');
		byId('room-confirm-text').textContent = t('You are %s?', name);
		byId('room-confirm').hidden = false;
		byId('room-confirm-yes').focus();
	}

	function commitConfirmed() {
		byId('room-confirm').hidden = true;
		const name = byId('room-name').value;
		if (name === '') {
			showRoomError(t('Choose your name first.'));
			return;
		}
		const word = byId('room-word').value || randomHex(8);
		// The salt and the signing seed, from the browser's own random
		// source.
		const made = ladder.commit(argumentsOf(room.query, true), name, randomHex(16), randomHex(32), word);
		if (made.error !== undefined) {
			showRoomError(made.error);
			return;
		}
		byId('room-word').value = '';
		hideWord(byId('room-word'));
		byId('error').textContent = '';
		byId('room-alert').textContent = '';
		setState('room');
		keepPledge({ name, commit: made.commit, secret: made.secret, commitment: made.commitment, key: made.key,
			signed: null, posted: false });
		advanceRoom();
	}

	// Takes this page's commitment back, signed by the module with the
	// kept secret's key, while not everyone has committed.  The secret is
	// kept aside until the room takes the line, so that nothing posts the
	// commitment again meanwhile, and restored if the room does not.
	async function withdrawInRoom() {
		const pledge = pledgeOf();
		if (pledge === null)
			return;
		const made = ladder.withdraw(argumentsOf(room.query, true), pledge.secret, room.lines);
		if (made.error !== undefined) {
			showRoomError(made.error);
			return;
		}
		room.withdrawing = true;
		localStorage.removeItem(pledgeKey());
		byId('room-undo').hidden = true;
		const status = await postLine(made.withdraw);
		room.withdrawing = false;
		if (status !== 200) {
			keepPledge(pledge);
			advanceRoom();
			return;
		}
		byId('room-name').value = '';
		byId('room-status').textContent = t('Your commitment as %s is withdrawn: the name is free again. Choose your name.',
			pledge.name);
		advanceRoom();
		byId('room-name').focus();
	}

	// Every line checked again, here, as ladder-play --reveals checks a
	// chat, and the draw shown, the result first and the room's record
	// below it.  The pledge is kept no longer, but for a player whom the
	// room says stayed silent after this page posted their reveal: that
	// line is their proof, shown and kept.
	function drawRoom(standing, pledge) {
		room.done = true;
		if (room.socket)
			room.socket.close();
		const drawn = new URLSearchParams(room.query);
		let result;
		try {
			result = compose(['--reveals=-', ...argumentsOf(drawn, true)], [...room.statementLines, ...room.lines]);
		} catch (error) {
			result = { error: t('The page could not draw: %s', error.message || error) };
		}
		showRoomParts([], ['room-form', 'room-undo', 'room-join', 'room-missing']);
		const dropped = droppedReveal(standing, pledge);
		showDropped(dropped);
		if (result.error !== undefined) {
			showRoomError(result.error);
			return;
		}
		if (dropped === null)
			localStorage.removeItem(pledgeKey());
		localStorage.removeItem(closedKey());
		for (const word of result.record.words)
			drawn.append('word', word);
		const lang = new URLSearchParams(location.search).get('lang');
		if (lang)
			drawn.set('lang', lang);
		byId('room').hidden = true;
		show(drawn, undefined, pledge?.name ?? null);
		showNotes(result.notes);
		showRecord(result.record, standing);
		byId('edit').hidden = true;
		byId('again').hidden = false;
		// The results, not the ladder, first.
		byId('draw').querySelector(':scope > .controls').after(byId('results-heading'), byId('results'));
	}

	// This page's signed reveal, when the room says that its player stayed
	// silent all the same; or null.
	function droppedReveal(standing, pledge) {
		const mine = pledge && standing.players.find((one) => one.name === pledge.name);
		return mine && mine.silent && pledge.reveal ? pledge.reveal : null;
	}

	// The room said this page's player stayed silent, though this page
	// posted their signed reveal: the room dropped it.  The line is the
	// proof, for the chat; anyone can check it with ladder-play --reveals.
	function showDropped(line) {
		byId('dropped').hidden = line === null;
		if (line === null)
			return;
		byId('dropped-text').textContent = t('The room dropped your reveal: it says you stayed silent, yet this page ' +
			'posted your signed reveal. Paste this line in the chat as proof: anyone can check it with ladder-play --reveals.');
		byId('dropped-line').textContent = line;
		byId('copy-dropped').onclick = () => copy(line, t('Copied.'), 'dropped-copied');
	}

	// What the room's draw was made of, set out below the result: each
	// player's word (or that they stayed silent, and what that gave them),
	// then the room's lines.
	function showRecord(record, standing) {
		byId('record-words').replaceChildren(...standing.players.map((one, at) => {
			const item = document.createElement('li');
			item.textContent = one.silent
				? t('%s stayed silent and takes “%s”', one.name, shownOutcome(standing.outcome))
				: t('%s: %s', one.name, record.words[at]);
			return item;
		}));
		byId('record-lines').replaceChildren(...room.lines.map((line) => {
			const item = document.createElement('li');
			item.append(document.createElement('code'));
			item.firstChild.textContent = line;
			return item;
		}));
		byId('room-record').hidden = false;
	}

	// The same people, a new room: the same names, outcomes, rows and rule,
	// and a round of its own, so that nothing of this round counts there.
	function drawAgain() {
		const query = new URLSearchParams(room.query);
		query.delete('round');
		byId('draw').hidden = true;
		byId('dropped').hidden = true;
		leaveRoom();
		openRoom(query);
	}

	// What a chat's check left out of the draw (other rounds' lines, a
	// commitment after the first reveal), as ladder-play says it.
	function showNotes(notes) {
		byId('draw-notes').textContent = notes.join('\n');
		byId('draw-notes').hidden = notes.length === 0;
	}

	function leaveRoom() {
		if (room && room.socket) {
			room.done = true;
			room.socket.close();
		}
		room = null;
		byId('room').hidden = true;
		byId('intro').hidden = false;
	}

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
		const shape = ladder.compose(['--json', '--at=@0', ...argumentsOf(query).filter((arg) => !arg.startsWith('--at='))]);
		if (shape.status !== 0)
			return true;
		if (!['outcome', 'winners', 'order'].some((key) => query.has(key)))
			return advise(t('No outcomes: everyone would get “-”. Draw one winner, an order, or type the outcomes.'),
				['advice-winner', 'advice-order']);
		const { odds } = JSON.parse(shape.json);
		if (query.has('shuffle') || odds.max <= 2 * odds.min)
			return true;
		return advise(`${unfairest(query, JSON.parse(shape.json))} ` +
			t('Placing the outcomes by the draw makes every chance the same.'), ['advice-fair', 'advice-anyway']);
	}

	// The unfairness of a shape in words, from its table of odds: the two
	// names whose chances of one outcome lie furthest apart.
	function unfairest(query, record) {
		const table = ladder.compose(['--odds', '--at=@0', ...argumentsOf(query).filter((arg) => !arg.startsWith('--at='))]);
		const lines = table.text.split('\n');
		const first = lines.findIndex((line, index) => index > 0 && line !== '' && lines[index - 1] === '') + 1;
		// Each name's row ends with its chances, in per cent, of the
		// outcome under each post.
		const chances = record.names.map((name, row) => lines[first + row].trim().split(/ +/).slice(-record.posts).map(Number));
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

	byId('setup').addEventListener('submit', (event) => {
		event.preventDefault();
		const query = queryOfForm();
		if (adviceFor(query))
			startDraw(query);
	});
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
	byId('reveal-all').addEventListener('click', () => revealAll(true));
	window.addEventListener('resize', () => {
		if (current)
			sayWhetherItScrolls();
	});
	byId('copy').addEventListener('click', () => copy(current.text, t('Copied.')));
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
	window.addEventListener('popstate', () => {
		closeRounds();
		leaveRoom();
		const inRoom = roomPattern.exec(location.pathname);
		if (inRoom)
			enterRoom(inRoom[2]);
		else
			drawFromLocation();
	});
	byId('room-form').addEventListener('submit', commitInRoom);
	byId('room-confirm-yes').addEventListener('click', commitConfirmed);
	byId('room-confirm-no').addEventListener('click', () => {
		byId('room-confirm').hidden = true;
		byId('room-name').value = '';
		byId('room-name').focus();
	});
	byId('room-name').addEventListener('change', () => {
		byId('room-confirm').hidden = true;
	});
	byId('room-withdraw').addEventListener('click', withdrawInRoom);
	byId('again').addEventListener('click', drawAgain);
	byId('room-copy').addEventListener('click', () => copy(location.href, t('Link copied.'), 'room-copied'));
	byId('room-share').addEventListener('click', async () => {
		if (navigator.share) {
			try {
				await navigator.share({ title: document.title, url: location.href });
				return;
			} catch (error) {
				if (error.name === 'AbortError')
					return;
			}
		}
		await copy(location.href, t('Link copied.'), 'room-copied');
	});
	// A phone that comes back to the page finds the room's connection as it
	// left it, or dropped: it connects again at once.
	document.addEventListener('visibilitychange', () => {
		if (document.visibilityState === 'visible' && room && !room.done && room.socket &&
			room.socket.readyState === WebSocket.CLOSED)
			listenToRoom();
	});
	// A secret word is typed in a text field that hides what it shows, not
	// a password field: a phone's keyboard gives a password field Latin
	// letters only, and a player's word may be Hangul or kana.  Its button,
	// a toggle, shows the word while pressed.
	function hideWord(field) {
		field.classList.add('secret');
		document.querySelector(`.show-word[aria-controls="${field.id}"]`).setAttribute('aria-pressed', 'false');
	}

	for (const toggle of document.querySelectorAll('.show-word'))
		toggle.addEventListener('click', () => {
			const field = byId(toggle.getAttribute('aria-controls'));
			const shown = field.classList.toggle('secret') === false;
			toggle.setAttribute('aria-pressed', String(shown));
			field.focus();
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
			if (byId('seed-room').checked && ladder)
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

	// The page's own words in the reader's language: each element's text,
	// or the name assistive technology reads out, under its English.
	function pageTexts() {
		return [
			['title', t('Ladder lottery')], ['h1', t('Ladder lottery')],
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
			['#silent-field legend', t('A player who does not reveal')],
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
				else
					node.textContent = text;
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

	speakPage();
	// The one-file page carries the module in a data block; the served page
	// has the loader fetch ladder.wasm.
	if (typeof createLadder !== 'function' || typeof ladderCalls !== 'function') {
		showError(t('The page could not load its scripts (ladder.js, module.js): reload it, or ask whoever serves it.'));
		return;
	}
	const inlined = byId('ladder-wasm');
	const settings = inlined ? { wasmBinary: Uint8Array.from(atob(inlined.textContent), (c) => c.charCodeAt(0)) } : {};
	createLadder(settings).then((module) => {
		ladder = ladderCalls(module);
		ladder.speak(messages);
		if (roomAddress)
			enterRoom(roomAddress[2]);
		else
			drawFromLocation();
	}, (error) => showError(t('The page could not start its WebAssembly: %s', error)));
})();
