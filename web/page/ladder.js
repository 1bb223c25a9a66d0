// The ladder drawn in SVG: its layout, its posts and rungs, each path,
// and the labels above and below it.

const svgNS = 'http://www.w3.org/2000/svg';
const cjk = /[\p{Script=Hangul}\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}]/u;

// The least scale the ladder is shown at: 60 units, a post's column,
// make 45 px, over the 44 px that a finger needs with room for the
// browser's rounding.
const minimumScale = 45 / 60;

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

// A ladder wider than the screen scrolls sideways within its box, and
// says so: a phone shows no scroll bar until the ladder is touched.
function sayWhetherItScrolls() {
	const box = byId('ladder');
	byId('ladder-scroll').hidden = box.scrollWidth <= box.clientWidth + 1;
}
