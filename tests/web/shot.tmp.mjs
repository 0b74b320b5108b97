import { launch, servePage, openPage } from "./browser.mjs";
const server = await servePage();
const browser = await launch({});
try {
  const page = await browser.newPage();
  await page.emulate({ userAgent: await browser.userAgent(), viewport: { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true } });
  await page.goto(server.url);
  await page.waitForFunction(() => window.LogicTrainerPage && LogicTrainerPage.isReady());
  await page.tap("#keys button");
  await new Promise((d) => setTimeout(d, 1000));
  await page.screenshot({ path: "/tmp/w17-phone.png" });
  await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  await new Promise((d) => setTimeout(d, 500));
  await page.screenshot({ path: "/tmp/w17-phone-across.png" });
} finally { await browser.close(); await server.close(); }
