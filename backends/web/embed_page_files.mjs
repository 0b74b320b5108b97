// Writes the script that carries the page's other files inside the one-file page: the voice's
// module and the project's icon as base64, the worklet's source as text. page.js takes them from
// there when they are present, in place of fetching them beside the page.
//
// Usage: node embed_page_files.mjs OUTPUT VOICE_WASM WORKLET_JS ICON_PNG
import { readFileSync, writeFileSync } from "node:fs";

const [output, voice, worklet, icon] = process.argv.slice(2);
const embedded = {
  voice: readFileSync(voice).toString("base64"),
  worklet: readFileSync(worklet, "utf8"),
  icon: readFileSync(icon).toString("base64"),
};
writeFileSync(output, `var LogicTrainerEmbedded = ${JSON.stringify(embedded)};\n`);
