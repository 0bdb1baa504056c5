// The page's controls, built from the effect's control table (mv_controls): every caption, range,
// kind and default comes from the table; this file only says which controls a painter sees first.
// Values are kept as the --set language writes them ("12", "0,2", "#ffffff", "50:200").

// The controls shown on the page, by name or by radio group; the rest are set in the settings text.
const SHOWN_NAMES = new Set([
  'edRadius', 'listSack', 'edItera', 'trackBranchProb', 'edBranchNumber', 'trackAver', 'trackVaryProb',
  'trackVaryIntensity', 'chkInactiveColor', 'colorPicker', 'chkEliminateIsolated',
]);
const SHOWN_GROUPS = new Set(['seeding style', 'colour mode']);

// The heading of the bar below the window's pages, which has no page of its own.
const BELOW_PAGES = 'Run';

function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === 'class') node.className = value;
    else if (key in node && typeof value !== 'string') node[key] = value;
    else node.setAttribute(key, value);
  }
  node.append(...children);
  return node;
}

// A caption as a label: the window's trailing colon left out.
function labelText(caption) {
  return caption.replace(/:\s*$/, '');
}

function rangeHint(control) {
  return `${control.name}: ${control.accepts}`;
}

// One control: its element and how to read and write its value.
function numberField(control, slider) {
  const id = `control-${control.name}`;
  const number = element('input', {
    type: 'number', id, min: String(control.minimum), max: String(control.maximum), step: '1',
    title: rangeHint(control),
  });
  const row = element('div', {class: slider ? 'field slider' : 'field'}, element('label', {for: id}, labelText(control.caption)));
  let range = null;
  if (slider) {
    range = element('input', {
      type: 'range', min: String(control.minimum), max: String(control.maximum), step: '1',
      'aria-label': labelText(control.caption), title: rangeHint(control),
    });
    range.addEventListener('input', () => {
      number.value = range.value;
      number.dispatchEvent(new Event('input', {bubbles: true}));
    });
    number.addEventListener('input', () => { range.value = number.value; });
    row.append(element('div', {class: 'slider-pair'}, range, number));
  } else {
    row.append(number);
  }
  return {
    node: row,
    get: () => number.value.trim(),
    set: (value) => { number.value = value; if (range) range.value = value; },
  };
}

function toggleField(control) {
  const id = `control-${control.name}`;
  const box = element('input', {type: 'checkbox', id, title: rangeHint(control)});
  return {
    node: element('div', {class: 'field check'}, box, element('label', {for: id}, labelText(control.caption))),
    get: () => (box.checked ? '1' : '0'),
    set: (value) => { box.checked = value === '1'; },
  };
}

function colourField(control) {
  const id = `control-${control.name}`;
  const input = element('input', {type: 'color', id, title: rangeHint(control)});
  return {
    node: element('div', {class: 'field colour'}, element('label', {for: id}, labelText(control.caption)), input),
    get: () => input.value.toLowerCase(),
    set: (value) => { input.value = value; },
  };
}

// The rule list: one check box a rule item; the value lists the checked items ("0,2" or "none").
function ruleListField(control) {
  const boxes = control.choices.map((caption, index) => {
    const id = `control-${control.name}-${index}`;
    const box = element('input', {type: 'checkbox', id, value: String(index)});
    return {box, node: element('div', {class: 'field check'}, box, element('label', {for: id}, caption.trim()))};
  });
  const legend = control.caption.charAt(0).toUpperCase() + control.caption.slice(1);
  const fieldset = element('fieldset', {class: 'choices', title: rangeHint(control)},
    element('legend', {}, legend), ...boxes.map((b) => b.node));
  return {
    node: fieldset,
    get: () => {
      const checked = boxes.filter((b) => b.box.checked).map((b) => b.box.value);
      return checked.length ? checked.join(',') : 'none';
    },
    set: (value) => {
      const checked = new Set(value === 'none' ? [] : value.split(','));
      for (const b of boxes) b.box.checked = checked.has(b.box.value);
    },
  };
}

// A radio group as one field whose value is the name of the button that is on; its legend is
// left out where the section's heading already says it.
function radioGroupField(group, members, heading) {
  const radios = members.map((control) => {
    const id = `control-${control.name}`;
    const radio = element('input', {type: 'radio', id, name: `group-${group}`, value: control.name});
    return {radio, node: element('div', {class: 'field check'}, radio, element('label', {for: id}, labelText(control.caption)))};
  });
  const legend = group.charAt(0).toUpperCase() + group.slice(1);
  const fieldset = legend.toLowerCase() === heading.toLowerCase()
    ? element('fieldset', {class: 'choices', 'aria-label': legend})
    : element('fieldset', {class: 'choices'}, element('legend', {}, legend));
  fieldset.append(...radios.map((r) => r.node));
  return {
    node: fieldset,
    get: () => radios.find((r) => r.radio.checked)?.radio.value ?? '',
    set: (name) => { for (const r of radios) r.radio.checked = r.radio.value === name; },
  };
}

// The fields of the shown controls, grouped by the page they sit on in the window, into
// `container`. Returns the fields: [{name (a control or a radio group), group, field}].
export function buildControls(controls, container) {
  const fields = [];
  const sections = new Map();
  const sectionFor = (page) => {
    const title = page || BELOW_PAGES;
    if (!sections.has(title)) {
      const body = element('div', {class: 'group-body'});
      container.append(element('section', {class: 'group'}, element('h2', {}, title), body));
      sections.set(title, body);
    }
    return sections.get(title);
  };
  const groupsDone = new Set();
  for (const control of controls) {
    let field = null;
    let key = control.name;
    if (control.kind === 'radio' && SHOWN_GROUPS.has(control.group)) {
      if (groupsDone.has(control.group)) continue;
      groupsDone.add(control.group);
      key = control.group;
      field = radioGroupField(control.group, controls.filter((c) => c.kind === 'radio' && c.group === control.group),
        control.page || BELOW_PAGES);
    } else if (SHOWN_NAMES.has(control.name)) {
      switch (control.kind) {
        case 'number': field = numberField(control, false); break;
        case 'slider': field = numberField(control, true); break;
        case 'toggle': field = toggleField(control); break;
        case 'colour': field = colourField(control); break;
        case 'rulelist': field = ruleListField(control); break;
        default: continue;
      }
    } else {
      continue;
    }
    sectionFor(control.page).append(field.node);
    fields.push({name: key, radio: control.kind === 'radio', field});
  }
  return fields;
}

// The value a field shows, from the values of every control (mv_describe's "values").
export function fieldValue(entry, values, controls) {
  if (!entry.radio) return values[entry.name];
  const on = controls.find((c) => c.kind === 'radio' && c.group === entry.name && values[c.name] === '1');
  return on ? on.name : '';
}

// The --set item a field's value makes: NAME=VALUE, or for a radio group the button turned on.
export function fieldItem(entry, value) {
  return entry.radio ? `${value}=1` : `${entry.name}=${value}`;
}

// The list of every control for the settings text: name and caption, what it takes, its default.
export function buildControlList(controls, list) {
  for (const c of controls) {
    if (c.kind === 'button') continue;
    const caption = c.caption + (c.perRuleItem ? ' (of the rule item listSack.currentRow selects)' : '');
    list.append(element('dt', {}, element('code', {}, c.name), ` ${caption}`),
      element('dd', {}, `${c.page || BELOW_PAGES}; ${c.accepts}; default `, element('code', {}, c.initial || '""')));
  }
}
