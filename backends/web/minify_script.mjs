// Writes one of the page's own scripts as the page's module carries it: minified by Debian's
// terser (whitespace and comments gone, the names inside its functions shortened; the names it
// gives the page are kept), so that the page's size counts less of what a browser downloads. The
// sources keep their comments and names.
//
// Usage: node minify_script.mjs INPUT OUTPUT
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { createRequire } from "node:module";

// Found through NODE_PATH, or where Debian keeps it.
const require = createRequire(import.meta.url);
let terser;
try {
  terser = require("terser");
} catch {
  terser = require("/usr/share/nodejs/terser");
}

const [input, output] = process.argv.slice(2);
const result = await terser.minify(readFileSync(input, "utf8"), {
  ecma: 2020, compress: { passes: 2 }, mangle: true, toplevel: false,
});
mkdirSync(dirname(output), { recursive: true });
writeFileSync(output, result.code);
