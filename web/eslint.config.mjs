// The page's scripts, held to eslint's recommended rules and to the limits
// the C++ is held to: short functions, few branches, no shadowed names.
import fs from 'node:fs';
import js from '@eslint/js';
import globals from 'globals';

// The page's script is made of parts (page/*.js), which the build writes
// in order into one function (parts.cmake).  Each part sees the names the
// others declare at their top level, read-only: what changes as the page
// runs is changed through the one object that holds it, \`state\`
// (page/state.js), never by assigning another part's name.
const partsFolder = new URL('./page/', import.meta.url);
const parts = fs.readdirSync(partsFolder).filter((name) => name.endsWith('.js')).sort();
const declaredIn = (part) => [...fs.readFileSync(new URL(part, partsFolder), 'utf8')
	.matchAll(/^(?:async )?(?:function\*? ?|const |class )(\w+)/gmu)].map((found) => found[1]);
const declared = new Map(parts.map((part) => [part, declaredIn(part)]));
const partsConfig = parts.map((part) => ({
	files: [`page/${part}`],
	languageOptions: {
		globals: Object.fromEntries(parts.filter((other) => other !== part)
			.flatMap((other) => declared.get(other)).map((name) => [name, 'readonly'])),
	},
}));

export default [
	js.configs.recommended,
	{
		files: ['*.js', 'page/*.js'],
		languageOptions: {
			ecmaVersion: 2022,
			sourceType: 'script',
			globals: {
				...globals.browser,
				// module.js serves Node's tests too.
				module: 'readonly',
				// The loader Emscripten writes, and the calls module.js
				// defines, each loaded by its own script element.
				createLadder: 'readonly',
				ladderCalls: 'readonly',
				// The page's languages, from messages.js, which the build writes.
				ladderMessages: 'readonly',
			},
		},
		rules: {
			'complexity': ['error', 10],
			// Every function, an immediately invoked one too: no script
			// is one long function that the rule lets off.
			'max-lines-per-function': ['error', { max: 60, skipBlankLines: true, skipComments: true, IIFEs: true }],
			'no-shadow': 'error',
			'no-implicit-globals': 'error',
			'eqeqeq': 'error',
			'prefer-const': 'error',
			'no-var': 'error',
		},
	},
	{
		// module.js declares what the other scripts call.
		files: ['module.js'],
		languageOptions: { globals: { ladderCalls: 'off' } },
	},
	{
		files: ['page/*.js'],
		rules: {
			// The build wraps the parts in one function: what a part
			// declares at its top level is no global of the browser's.
			'no-implicit-globals': 'off',
			// A part declares what other parts use.
			'no-unused-vars': ['error', { vars: 'local' }],
			'no-restricted-syntax': ['error', {
				selector: 'Program > VariableDeclaration[kind="let"]',
				message: 'What changes as the page runs belongs in `state` (page/state.js).',
			}],
		},
	},
	...partsConfig,
	{
		files: ['test/*.mjs', '*.mjs'],
		languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: globals.node },
	},
];
