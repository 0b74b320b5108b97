// Writes a script of the page without its comments, as it goes beside the page: the comments stay
// in the sources, and the page's size counts what a browser downloads. A line that held only a
// comment goes with it; everything else (strings and template literals too) is kept byte for byte.
// The script is parsed first, so a comment is never looked for inside a string.
//
// Usage: node strip_comments.mjs INPUT OUTPUT
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";

// Debian's acorn, as its emscripten uses it: found through NODE_PATH, or where Debian keeps it.
const require = createRequire(import.meta.url);
let acorn;
try {
  acorn = require("acorn");
} catch {
  acorn = require("/usr/share/nodejs/acorn");
}

const [input, output] = process.argv.slice(2);
const source = readFileSync(input, "utf8");
const comments = [];
acorn.parse(source, { ecmaVersion: "latest", sourceType: "script", onComment: comments });
let result = "";
let from = 0;
for (const { start, end } of comments) {
  // A comment alone on its line takes the line with it; any other leaves what stands beside it.
  const lineStart = source.lastIndexOf("\n", start - 1) + 1;
  const lineEnd = source.indexOf("\n", end);
  const alone = /^[ \t]*$/.test(source.slice(lineStart, start)) &&
    /^[ \t]*$/.test(source.slice(end, lineEnd < 0 ? source.length : lineEnd));
  if (alone && lineStart >= from) {
    result += source.slice(from, lineStart);
    from = lineEnd < 0 ? source.length : lineEnd + 1;
  } else {
    result += source.slice(from, start).replace(/[ \t]+$/, "");
    from = end;
  }
}
result += source.slice(from);
// What is left must be the same program.
acorn.parse(result, { ecmaVersion: "latest", sourceType: "script" });
writeFileSync(output, result);
