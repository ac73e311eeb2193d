/*
 * Keeps the fixed texts of the report page as raw string literals: its styles, the script that
 * draws the charts, and the licence notice of the chart library. The script takes its numbers from
 * the JSON in the element "report-data" and draws into canvases found by id, so JSON keys, element
 * ids and class names here must change together with the code that writes them. It runs as soon as
 * the browser reaches it, which means the library, the data element and the canvases must come
 * earlier in the page. The compiler sees only text, so a mistake inside a literal shows up in the
 * browser, not in the build.
 */
#include "report/ReportPageAssets.h"

// The charts rely on the fixed heights: the script turns off maintainAspectRatio, so Chart.js fits
// a canvas to its container, and position: relative makes that container the reference for sizing.
// The small and tiny variants are meant to be set together with the class chart, as their
// selectors require both. The grid fits as many columns of at least 340px as it can: at the full
// 1400px, four would need 4 * 340 + 3 * 16 = 1408px, so there are three. Nothing is loaded by
// url() or @import, and the fonts are named ones with a generic fallback, so the styles cause no
// request.
const char* const ReportStyleSheet = R"css(
body { font-family: "Liberation Sans", Arial, sans-serif; margin: 16px 24px; color: #1d232a; background: #fff; }
h1 { font-size: 22px; margin: 0 0 4px; }
h2 { font-size: 18px; margin: 28px 0 8px; border-bottom: 2px solid #2f6db5; padding-bottom: 2px; }
h3 { font-size: 15px; margin: 16px 0 6px; }
p.meta { margin: 2px 0; color: #4a5560; font-size: 13px; }
table { border-collapse: collapse; font-size: 13px; margin: 6px 0 10px; }
th, td { border: 1px solid #c3cad2; padding: 3px 8px; text-align: right; }
th { background: #e9eef4; font-weight: 600; }
td.text, th.text { text-align: left; }
tr.marked td { background: #fde2e1; }
.chart { position: relative; height: 300px; width: 100%; max-width: 1400px; }
.chart.small { height: 220px; max-width: 900px; }
.multiples { display: grid; grid-template-columns: repeat(auto-fill, minmax(340px, 1fr)); gap: 6px 16px;
             max-width: 1400px; }
.chart.tiny { height: 150px; }
details { margin: 4px 0 12px; }
summary { cursor: pointer; color: #2f6db5; font-size: 13px; }
footer { margin-top: 36px; font-size: 12px; color: #5b6670; }
footer pre { white-space: pre-wrap; font-size: 11px; }
.note { font-size: 13px; color: #4a5560; }
)css";

// make() skips a chart whose canvas is absent, so the markup decides what is drawn;
// data-charts-drawn, set last, counts the charts created and is missing if the script stopped
// early. Times are wall-clock seconds, hence the UTC getters: local ones would shift them by the
// viewer's time zone. Buckets of 86400 seconds or more switch to a line total plus one chart per
// stand, sharing suggestedMax so that heights compare. Points are read by position: index, time,
// current, marks. A histogram bin turns red only when wholly outside: with a lower limit of 1500,
// bin 1490–1499 is red, 1495–1504 is not.
const char* const ReportChartScript = R"js(
(function () {
    'use strict';
    const data = JSON.parse(document.getElementById('report-data').textContent);
    const palette = ['#2f6db5', '#d9822b', '#3a9e5c', '#b53f3f', '#7d5ab5', '#2aa3a3', '#a39a2a', '#b55a96',
                     '#5b6670', '#1f3f6b'];
    const stamp = function (seconds) {
        const d = new Date(seconds * 1000);
        const two = function (n) { return String(n).padStart(2, '0'); };
        return two(d.getUTCDate()) + '.' + two(d.getUTCMonth() + 1) + '.' + d.getUTCFullYear() + ' ' +
               two(d.getUTCHours()) + ':' + two(d.getUTCMinutes()) + ':' + two(d.getUTCSeconds());
    };
    Chart.defaults.animation = false;
    Chart.defaults.locale = 'ru-RU';
    Chart.defaults.font.family = '"Liberation Sans", Arial, sans-serif';
    Chart.defaults.maintainAspectRatio = false;
    let drawn = 0;
    const make = function (id, config) {
        const canvas = document.getElementById(id);
        if (canvas) {
            new Chart(canvas, config);
            ++drawn;
        }
    };
    const standName = function (s) { return s.station + ', стенд ' + s.stand; };

    const byDay = data.bucketSeconds >= 86400;
    const countAxis = { beginAtZero: true, ticks: { precision: 0 }, title: { display: true, text: 'плат' } };
    if (!byDay) {
        make('chart-hourly', {
            type: 'bar',
            data: {
                labels: data.bucketLabels,
                datasets: data.stands.map(function (s, i) {
                    return { label: standName(s), data: s.passedPerBucket, backgroundColor: palette[i % palette.length] };
                })
            },
            options: { scales: { x: { stacked: false }, y: countAxis } }
        });
    } else {
        // Days: the line as one series, and each stand in a small chart of its own on the same scale.
        const line = data.bucketLabels.map(function (label, b) {
            return data.stands.reduce(function (sum, s) { return sum + s.passedPerBucket[b]; }, 0);
        });
        make('chart-hourly', {
            type: 'bar',
            data: { labels: data.bucketLabels,
                    datasets: [{ label: 'Линия', data: line, backgroundColor: palette[0],
                                 barPercentage: 1.0, categoryPercentage: 1.0 }] },
            options: { scales: { y: countAxis } }
        });
        let most = 0;
        data.stands.forEach(function (s) { s.passedPerBucket.forEach(function (n) { most = Math.max(most, n); }); });
        data.stands.forEach(function (s, i) {
            make('chart-daily-' + i, {
                type: 'bar',
                data: { labels: data.bucketLabels,
                        datasets: [{ label: standName(s), data: s.passedPerBucket,
                                     backgroundColor: palette[i % palette.length],
                                     barPercentage: 1.0, categoryPercentage: 1.0 }] },
                options: { plugins: { legend: { labels: { boxWidth: 10 } } },
                           scales: { x: { ticks: { maxTicksLimit: 6, maxRotation: 0 } },
                                     y: { beginAtZero: true, suggestedMax: Math.max(most, 1), ticks: { precision: 0 } } } }
            });
        });
    }

    make('chart-pareto', {
        data: {
            labels: data.errors.map(function (e) { return 'Ошибка ' + e.code + (e.name ? ' — ' + e.name : ''); }),
            datasets: [
                { type: 'bar', label: 'Количество', data: data.errors.map(function (e) { return e.count; }),
                  backgroundColor: '#b53f3f', yAxisID: 'y' },
                { type: 'line', label: 'Накопленная доля, %', yAxisID: 'y1', borderColor: '#2f6db5',
                  backgroundColor: '#2f6db5',
                  data: data.errors.map(function (e) { return Math.round(e.cumulativeShare * 1000) / 10; }) }
            ]
        },
        options: { scales: { y: { beginAtZero: true, position: 'left', ticks: { precision: 0 } },
                             y1: { min: 0, max: 100, position: 'right', grid: { drawOnChartArea: false } } } }
    });

    data.stands.forEach(function (s, i) {
        const c = s.chart;
        if (c.points.length > 0) {
            // Along the wall clock: a pause shows as a gap, not as two boards side by side.
            const first = c.points[0][1];
            const last = c.points[c.points.length - 1][1];
            const line = function (label, y, colour, dash) {
                return { type: 'line', label: label, data: [{ x: first, y: y }, { x: last, y: y }],
                         borderColor: colour, backgroundColor: colour, borderWidth: 1.5, borderDash: dash,
                         pointRadius: 0, fill: false };
            };
            const colours = c.points.map(function (p) {
                return (p[3] & 1) ? '#d62020' : ((p[3] & 2) ? '#e08a00' : '#2f6db5');
            });
            const datasets = [
                { type: 'line', label: 'Ток, мкА',
                  data: c.points.map(function (p) { return { x: p[1], y: p[2], n: p[0] }; }),
                  borderColor: '#8fb0d8', backgroundColor: '#2f6db5', borderWidth: 1, pointRadius: c.points.map(function (p) { return p[3] ? 4 : 2; }),
                  pointBackgroundColor: colours, pointBorderColor: colours, fill: false },
                line('Среднее', c.mean, '#3a9e5c', []),
                line('ВКГ', c.upper, '#d62020', [6, 4]),
                line('НКГ', c.lower, '#d62020', [6, 4])
            ];
            if (data.currentLimits) {
                datasets.push(line('Допуск, низ', data.currentLimits[0], '#7d5ab5', [2, 3]));
                datasets.push(line('Допуск, верх', data.currentLimits[1], '#7d5ab5', [2, 3]));
            }
            make('chart-control-' + i, {
                type: 'line',
                data: { datasets: datasets },
                options: {
                    parsing: true,
                    scales: { x: { type: 'linear', title: { display: true, text: 'время' },
                                   ticks: { callback: function (v) { return stamp(v).substring(0, 16); } } },
                              y: { title: { display: true, text: 'мкА' } } },
                    plugins: { tooltip: { callbacks: {
                        title: function (items) { return items.length ? stamp(items[0].raw.x) : ''; },
                        label: function (ctx) {
                            const raw = ctx.raw;
                            return raw.n ? 'плата № ' + raw.n + ': ' + raw.y + ' мкА' : ctx.dataset.label + ': ' + raw.y;
                        } } } }
                }
            });
        }
        const h = s.histogram;
        if (h.counts.length > 0) {
            make('chart-histogram-' + i, {
                type: 'bar',
                data: {
                    labels: h.counts.map(function (n, k) {
                        const lo = h.first + k * h.width;
                        return h.width === 1 ? String(lo) : lo + '–' + (lo + h.width - 1);
                    }),
                    // Bins beyond the specified limits are red: the legend says where the limits are.
                    datasets: [{ label: data.currentLimits
                                        ? 'Плат (красным — вне допуска ' + data.currentLimits[0] + '–' +
                                          data.currentLimits[1] + ' мкА)'
                                        : 'Плат',
                                 data: h.counts,
                                 backgroundColor: h.counts.map(function (n, k) {
                                     const lo = h.first + k * h.width;
                                     const hi = lo + h.width - 1;
                                     const outside = data.currentLimits &&
                                         (hi < data.currentLimits[0] || lo > data.currentLimits[1]);
                                     return outside ? '#d62020' : palette[i % palette.length];
                                 }),
                                 barPercentage: 1.0, categoryPercentage: 1.0 }]
                },
                options: { scales: { x: { title: { display: true, text: 'мкА' } },
                                     y: { beginAtZero: true, ticks: { precision: 0 } } } }
            });
        }
    });
    document.body.setAttribute('data-charts-drawn', String(drawn));
})();
)js";

const char* const ChartJsLicence = R"txt(Chart.js (пакет Debian libjs-chart.js), встроен в эту страницу.
The MIT License (MIT)

Copyright (c) 2014-2022 Chart.js Contributors

Permission is hereby granted, free of charge, to any person obtaining a copy of this software and associated
documentation files (the "Software"), to deal in the Software without restriction, including without limitation the
rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell copies of the Software, and to permit
persons to whom the Software is furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all copies or substantial portions of the
Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE
WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR
COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR
OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.
)txt";
