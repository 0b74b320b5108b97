// Writes the script that carries the page's other files inside the one-file page: the voice's
// module, the project's icon and the notices (COPYRIGHT.txt) as base64, the worklet's and the
// class's (class_pupil.js) sources as text. page.js takes them from there when they are present, in place of fetching them beside the
// page. The notices go as base64, byte for byte: their text may hold anything, "</script>" too,
// which as text would end the page's script element (emscripten writes the strings anew, so an
// escape in them would not last).
//
// Usage: node embed_page_files.mjs OUTPUT VOICE_WASM WORKLET_JS CLASS_PUPIL_JS ICON_PNG NOTICES
import { readFileSync, writeFileSync } from "node:fs";

const [output, voice, worklet, classPupil, icon, notices] = process.argv.slice(2);
// The scripts' sources are the project's own and go as text; one that could end or confuse the
// script element it is written into stops the build rather than break the page.
function scriptSource(file) {
  const source = readFileSync(file, "utf8");
  if (/<\/script|<!--/i.test(source)) {
    console.error(`${file}: holds "</script" or "<!--", which would break the one-file page`);
    process.exit(1);
  }
  return source;
}
const embedded = {
  voice: readFileSync(voice).toString("base64"),
  worklet: scriptSource(worklet),
  classPupil: scriptSource(classPupil),
  icon: readFileSync(icon).toString("base64"),
  notices: readFileSync(notices).toString("base64"),
};
writeFileSync(output, `var LogicTrainerEmbedded = ${JSON.stringify(embedded)};\n`);
