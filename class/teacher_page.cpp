// The teacher's page.
//
// Sections: the HTML, the script, the styles.
#include "class/teacher_page.h"

namespace class_server {

// --- The HTML ------------------------------------------------------------------------------------

const std::string_view kTeacherHtml = R"html(<!DOCTYPE html>
<html lang="ru">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>Класс — Логические элементы</title>
<link rel="stylesheet" href="/teacher/teacher.css">
<script src="/teacher/teacher.js" defer></script>
</head>
<body>
<header>
  <h1>Логические элементы: класс</h1>
  <div class="controls">
    <label>Урок <select id="lessons"></select></label>
    <a id="export" href="#">Выгрузить ответы (CSV)</a>
    <span id="status" role="status">подключаюсь…</span>
  </div>
</header>
<main>
  <section id="report">
    <h2 id="title"></h2>
    <table id="pupils">
      <thead><tr><th>Ученик</th><th>Устройство</th><th>Задание</th><th>Ответы (1–24)</th>
        <th>%</th><th>Оценка</th><th>На задании</th><th></th></tr></thead>
      <tbody></tbody>
    </table>
    <p id="empty">Пока никто не вошёл.</p>
    <h2>Класс по заданиям</h2>
    <div id="chart"></div>
    <table id="stages">
      <thead><tr><th>Этап</th><th>Ответов</th><th>Верно</th><th>Медиана времени</th></tr></thead>
      <tbody></tbody>
    </table>
  </section>
  <aside id="join">
    <h2>Ученикам</h2>
    <img id="qr" alt="QR-код адреса для учеников">
    <p>Откройте в браузере</p>
    <p id="address"></p>
  </aside>
</main>
</body>
</html>
)html";

// --- The script ----------------------------------------------------------------------------------

const std::string_view kTeacherScript = R"js('use strict';
// The teacher's page: the lesson's state arrives as server-sent events and is drawn here. Every
// text from the records goes in through textContent.
(() => {
  const kStuckSeconds = 180; // this long on one exercise looks stuck
  const kMarks = { 5: '5', 4: '4', 3: '3', 2: '2', 1: '1', 0: 'тупица' };
  const kDevices = { computer: 'компьютер', tablet: 'планшет', phone: 'телефон' };
  const svgSpace = 'http://www.w3.org/2000/svg';
  const query = new URLSearchParams(location.search);
  const key = query.get('key') || '';
  let lesson = query.get('lesson');
  let state = null;
  let receivedAt = 0;
  let source = null;

  const byId = (id) => document.getElementById(id);
  const element = (tag, className, text) => {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined) made.textContent = String(text);
    return made;
  };
  const svg = (tag, attributes, text) => {
    const made = document.createElementNS(svgSpace, tag);
    for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, String(value));
    if (text !== undefined) made.textContent = String(text);
    return made;
  };
  const withKey = (path, extra) => {
    const parameters = new URLSearchParams({ key, ...extra });
    return path + '?' + parameters.toString();
  };
  const clock = (seconds) => {
    const whole = Math.max(0, Math.floor(seconds));
    return Math.floor(whole / 60) + ':' + String(whole % 60).padStart(2, '0');
  };
  const share = (right, answers) => (answers ? Math.round((100 * right) / answers) + '%' : '—');

  function connect() {
    if (source) source.close();
    source = new EventSource(withKey('/teacher/events', lesson ? { lesson } : {}));
    source.onopen = () => { byId('status').textContent = 'на связи'; };
    source.onerror = () => { byId('status').textContent = 'нет связи с сервером, жду…'; };
    source.onmessage = (event) => {
      state = JSON.parse(event.data);
      receivedAt = Date.now();
      draw();
    };
  }

  function secondsOn(pupil) { return pupil.seconds + (Date.now() - receivedAt) / 1000; }
  function stuck(pupil) {
    return !pupil.finished && !pupil.left && state.lesson === state.current &&
      (pupil.wrongInARow >= 2 || secondsOn(pupil) >= kStuckSeconds);
  }

  function drawLessons() {
    const select = byId('lessons');
    select.replaceChildren();
    for (const each of state.lessons) {
      const option = element('option', '', '№' + each.id + ', ' +
        new Date(each.started).toLocaleString('ru-RU') + (each.id === state.current ? ' (идёт)' : ''));
      option.value = String(each.id);
      option.selected = each.id === state.lesson;
      select.append(option);
    }
    byId('export').href = withKey('/teacher/export.csv', { lesson: String(state.lesson) });
    byId('title').textContent = 'Урок №' + state.lesson + ', ' +
      new Date(state.started).toLocaleString('ru-RU');
  }

  function drawPupils() {
    const body = byId('pupils').tBodies[0];
    body.replaceChildren();
    for (const pupil of state.pupils) {
      const row = element('tr', stuck(pupil) ? 'stuck' : '');
      row.append(element('td', 'name', pupil.name));
      row.append(element('td', '', kDevices[pupil.device] || pupil.device));
      row.append(element('td', '', pupil.left ? 'вышел' : pupil.finished ? 'итог' :
        pupil.answered ? pupil.exercise : '—'));
      const strip = element('td', 'strip');
      [...pupil.cells].forEach((cell, index) => {
        const box = element('span', cell === 'r' ? 'right' : cell === 'w' ? 'wrong' : 'open');
        box.title = 'Задание ' + (index + 1) +
          (cell === 'r' ? ': верно' : cell === 'w' ? ': ошибка' : ': ещё нет');
        strip.append(box);
      });
      row.append(strip);
      row.append(element('td', '', pupil.answered || pupil.finished ? pupil.percent : '—'));
      row.append(element('td', '', kMarks[pupil.mark] ?? '—'));
      row.append(element('td', 'time', pupil.finished || pupil.left ? '' : clock(secondsOn(pupil))));
      row.append(element('td', 'flag', stuck(pupil) ? 'застрял?' : ''));
      body.append(row);
    }
    byId('empty').hidden = state.pupils.length > 0;
  }

  function drawChart() {
    const width = 720, height = 290, left = 40, top = 16, barArea = 150, timeArea = 60;
    const step = (width - left) / 24;
    const chart = svg('svg', { viewBox: '0 0 ' + width + ' ' + height, role: 'img',
      'aria-label': 'Доля верных ответов и медиана времени по заданиям' });
    const slowest = Math.max(1, ...state.exercises.map((each) => each.medianSeconds));
    for (const tick of [0, 50, 100]) {
      const y = top + barArea - (barArea * tick) / 100;
      chart.append(svg('line', { x1: left, x2: width, y1: y, y2: y, class: 'grid' }));
      chart.append(svg('text', { x: left - 4, y: y + 4, 'text-anchor': 'end' }, tick + '%'));
    }
    state.exercises.forEach((each, index) => {
      const x = left + index * step;
      const rightShare = each.answers ? each.right / each.answers : 0;
      const barHeight = barArea * rightShare;
      const bar = svg('rect', { x: x + 2, y: top + barArea - barHeight, width: step - 4,
        height: barHeight, class: each.answers ? 'share' : 'none' });
      bar.append(svg('title', {}, 'Задание ' + each.exercise + ': верно ' +
        share(each.right, each.answers) + ' из ' + each.answers + ', медиана ' +
        clock(each.medianSeconds)));
      chart.append(bar);
      if (each.answers && !each.right) {
        // Answered, and never right: a red line on the baseline tells it from "not yet".
        chart.append(svg('rect', { x: x + 2, y: top + barArea - 3, width: step - 4, height: 3,
          class: 'noneRight' }));
      }
      const timeHeight = (timeArea * each.medianSeconds) / slowest;
      chart.append(svg('rect', { x: x + step / 3, y: height - 24 - timeHeight, width: step / 3,
        height: timeHeight, class: 'time' }));
      chart.append(svg('text', { x: x + step / 2, y: top + barArea + 14, 'text-anchor': 'middle' },
        each.exercise));
    });
    chart.append(svg('text', { x: left, y: height - 6 }, 'Столбцы: доля верных; внизу: медиана ' +
      'времени (самая долгая ' + clock(slowest) + ')'));
    byId('chart').replaceChildren(chart);

    const body = byId('stages').tBodies[0];
    body.replaceChildren();
    for (const stage of state.stages) {
      const row = element('tr');
      row.append(element('td', '', stage.stage));
      row.append(element('td', '', stage.answers));
      row.append(element('td', '', share(stage.right, stage.answers)));
      row.append(element('td', '', stage.answers ? clock(stage.medianSeconds) : '—'));
      body.append(row);
    }
  }

  function draw() {
    drawLessons();
    drawPupils();
    drawChart();
  }

  document.addEventListener('DOMContentLoaded', () => {
    byId('qr').src = withKey('/teacher/qr.svg');
    byId('address').textContent = location.protocol + '//' + location.host + '/';
    byId('lessons').addEventListener('change', (event) => {
      lesson = event.target.value;
      const address = new URL(location.href);
      address.searchParams.set('lesson', lesson);
      history.replaceState(null, '', address);
      connect();
    });
    // The times on the current exercise go on between updates.
    setInterval(() => { if (state) drawPupils(); }, 1000);
    connect();
  });
})();
)js";

// --- The styles ----------------------------------------------------------------------------------

const std::string_view kTeacherStyle = R"css(
body { font: 15px/1.4 system-ui, sans-serif; margin: 0; color: #111; background: #fff; }
header { display: flex; flex-wrap: wrap; gap: 1em; align-items: baseline; padding: 0.5em 1em;
  background: #0000aa; color: #fff; }
header h1 { font-size: 1.2em; margin: 0; }
header a, header label { color: #fff; }
.controls { display: flex; gap: 1em; align-items: baseline; flex-wrap: wrap; }
main { display: flex; gap: 1.5em; padding: 1em; align-items: flex-start; }
#report { flex: 1; min-width: 0; }
#join { min-width: 14em; text-align: center; }
#join img { width: 14em; image-rendering: pixelated; }
#address { font-weight: bold; overflow-wrap: anywhere; }
table { border-collapse: collapse; margin-bottom: 1em; }
th, td { border-bottom: 1px solid #ccc; padding: 0.2em 0.5em; text-align: left; }
td.name { font-weight: bold; white-space: pre-wrap; }
.strip { white-space: nowrap; }
.strip span { display: inline-block; width: 0.8em; height: 1.1em; margin-right: 1px;
  border: 1px solid #888; vertical-align: middle; }
.strip span:nth-child(6n) { margin-right: 5px; }
.strip .right { background: #00aa00; }
.strip .wrong { background: #aa0000; }
.strip .open { background: #fff; }
tr.stuck { background: #ffff55; }
.flag { color: #aa0000; font-weight: bold; }
#chart svg { width: 100%; max-width: 54em; font-size: 11px; }
#chart .grid { stroke: #ccc; }
#chart .share { fill: #00aa00; }
#chart .time { fill: #0000aa; }
#chart .none { fill: none; }
#chart .noneRight { fill: #aa0000; }
@media print {
  header .controls, #status, #join { display: none; }
  header { background: none; color: #000; }
  main { display: block; padding: 0; }
  #report { break-after: page; }
  tr { break-inside: avoid; }
  .strip span { print-color-adjust: exact; -webkit-print-color-adjust: exact; }
  #chart rect { print-color-adjust: exact; -webkit-print-color-adjust: exact; }
}
)css";

}  // namespace class_server
