// The result card: the finished ladder, the results and the link, as
// a PNG for a chat, drawn in the browser from the ladder's own SVG.
// An SVG shown as an image sees no style sheet, so each of its
// elements carries the styles it is shown with.
const cardStyles = ['fill', 'stroke', 'stroke-width', 'stroke-linejoin', 'font-size', 'font-weight', 'font-family',
	'text-anchor', 'dominant-baseline', 'writing-mode', 'text-orientation', 'text-decoration'];

function forgetCard() {
	if (state.card)
		URL.revokeObjectURL(state.card.url);
	state.card = null;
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
		if (png === null || state.current !== drawn)
			return;
		forgetCard();
		const name = `ladder-${drawn.record.seed}.png`;
		state.card = { url: URL.createObjectURL(png), file: new File([png], name, { type: 'image/png' }) };
		const link = byId('card');
		link.href = state.card.url;
		link.download = name;
		link.hidden = false;
		byId('share-card').hidden = !(navigator.canShare && navigator.canShare({ files: [state.card.file] }));
	} finally {
		URL.revokeObjectURL(source);
	}
}

async function shareCard() {
	try {
		await navigator.share({ files: [state.card.file], title: document.title, text: byId('share').href });
	} catch (error) {
		if (error.name !== 'AbortError')
			byId('copied').textContent = t('The card could not be shared: download it instead.');
	}
}
